#include "tools/TuningOptions.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "hostkit/ReaderParams.h"

namespace qetm2v {

namespace {

// A whole decimal number in [0, max], else false.
bool ParseBounded(const std::string& text, long max, long* out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < 0 || v > max) return false;
    *out = v;
    return true;
}

}  // namespace

std::string TuningUsage() {
    return "  --scan-pause MS  pause MS milliseconds (0.." + std::to_string(qetparam::kScanPauseMaxMs) +
           ") after each 50 MiB piece of\n"
           "                   the scan, to leave the disk to other programs; 0 by default\n"
           "  --threads N      decoder slice threads, 1.." +
           std::to_string(qetparam::kDecoderThreadsMax) +
           "; 0 (the default) lets the\n"
           "                   decoder choose\n";
}

int ApplyTuningOptions(Im2vFile3* reader, const qetcli::ParsedArgs& parsed) {
    long pause = kToolScanPause;
    if (auto it = parsed.options.find(kScanPauseOption);
        it != parsed.options.end() && !ParseBounded(it->second, qetparam::kScanPauseMaxMs, &pause))
        return qetcli::UsageError("--scan-pause needs a whole number of milliseconds, 0.." +
                                  std::to_string(qetparam::kScanPauseMaxMs));
    long threads = -1;
    if (auto it = parsed.options.find(kThreadsOption);
        it != parsed.options.end() && !ParseBounded(it->second, qetparam::kDecoderThreadsMax, &threads))
        return qetcli::UsageError("--threads needs a whole number, 0.." + std::to_string(qetparam::kDecoderThreadsMax));

    HRESULT hr = QETHostKit::SetIntegerParam(reader, qetparam::kScanPause.Wide(), pause);
    if (SUCCEEDED(hr) && threads >= 0)
        hr = QETHostKit::SetIntegerParam(reader, qetparam::kDecoderThreads.Wide(), threads);
    return FAILED(hr) ? qetcli::ReportFailure(hr) : qetcli::kExitOk;
}

}  // namespace qetm2v
