#include "tools/StreamOption.h"

#include <cerrno>
#include <cstdlib>

#include "hostkit/ReaderParams.h"

namespace qetm2v {

const char* const kStreamUsage =
    "  --stream N       the video stream of a container to read: a transport\n"
    "                   stream's PID or a program stream's stream id (decimal or\n"
    "                   0x hex); the first MPEG-1/2 video stream by default\n";

long StreamOptionValue(const qetcli::ParsedArgs& parsed) {
    const auto it = parsed.options.find(kStreamOption);
    if (it == parsed.options.end()) return 0;
    const std::string& text = it->second;
    char* end = nullptr;
    errno = 0;
    const long v = text.empty() || text[0] == '-' || text[0] == '+' ? -1 : std::strtol(text.c_str(), &end, 0);
    if (v < 1 || v > qetparam::kVideoStreamMax || errno == ERANGE || !end || *end != '\0') {
        qetcli::UsageError("--stream needs a stream id, 1.." + std::to_string(qetparam::kVideoStreamMax) +
                           " (decimal or 0x hex)");
        return -1;
    }
    return v;
}

int ApplyStreamOption(Im2vFile3* reader, const qetcli::ParsedArgs& parsed) {
    const long stream = StreamOptionValue(parsed);
    if (stream < 0) return qetcli::kExitError;
    if (stream == 0) return qetcli::kExitOk;
    const HRESULT hr = QETHostKit::SetIntegerParam(reader, qetparam::kVideoStream.Wide(), stream);
    return FAILED(hr) ? qetcli::ReportFailure(hr) : qetcli::kExitOk;
}

}  // namespace qetm2v
