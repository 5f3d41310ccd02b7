/*
 * Turns the two tuning options into reader parameters. Both texts are parsed and range-checked
 * before the first parameter is set, so a bad value leaves the reader untouched. The pause is set
 * on each successful parse, the thread count only when its option was given and the pause was
 * accepted.
 */
#include "tools/TuningOptions.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace qetm2v {

namespace {

// A whole decimal number in [0, max], else false.
bool ParseBounded(const std::string& text, long max, long* out) {
    // strtol takes a sign itself, so "+5" and "-0" would pass without this test.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The end test refuses trailing text such as "12ms"; ERANGE catches numbers too large for a
    // long.
    if (*end != '\0' || errno == ERANGE || v < 0 || v > max) return false;
    *out = v;
    return true;
}

HRESULT SetInteger(Im2vFile3* reader, const char* name, long value) {
    const ComBstr bname = qetcli::MakeBstr(name);
    if (!bname.get()) return E_OUTOFMEMORY;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(value);
    return reader->SetAdditionalParam(bname.get(), v);
}

}  // namespace

int ApplyTuningOptions(Im2vFile3* reader, const qetcli::ParsedArgs& parsed) {
    long pause = kToolScanPause;
    if (auto it = parsed.options.find(kScanPauseOption);
        it != parsed.options.end() && !ParseBounded(it->second, 1000, &pause))
        return qetcli::UsageError("--scan-pause needs a whole number of milliseconds, 0..1000");
    // -1 marks an option not given, since 0 is a valid request.
    long threads = -1;
    if (auto it = parsed.options.find(kThreadsOption);
        it != parsed.options.end() && !ParseBounded(it->second, 64, &threads))
        return qetcli::UsageError("--threads needs a whole number, 0..64");

    HRESULT hr = SetInteger(reader, "ScanPause", pause);
    if (SUCCEEDED(hr) && threads >= 0) hr = SetInteger(reader, "DecoderThreads", threads);
    return FAILED(hr) ? qetcli::ReportFailure(hr) : qetcli::kExitOk;
}

}  // namespace qetm2v
