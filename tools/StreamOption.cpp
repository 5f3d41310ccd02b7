/*
 * Passes a chosen container stream number from the command line to the reader. The caller's int
 * must start at 0, which ApplyStreamOption takes as not given, leaving the reader's parameter
 * untouched.
 */
#include "tools/StreamOption.h"

#include "hostkit/ReaderParams.h"
#include "tools/Cli.h"

namespace qetm2v {

void DeclareStreamOption(qetcli::CommandLine& line, int* stream) {
    line.Value("--stream", "N", stream, qetcli::StreamId(static_cast<int>(qetparam::kVideoStreamMax)),
               "the video stream of a container to read: a transport stream's PID or a program stream's stream id "
               "(decimal or 0x hex); the first MPEG-1/2 video stream by default");
}

int ApplyStreamOption(Im2vFile3* reader, int stream) {
    if (stream == 0) return qetcli::kExitOk;
    const HRESULT hr = QETHostKit::SetIntegerParam(reader, qetparam::kVideoStream.Wide(), stream);
    return FAILED(hr) ? qetcli::ReportFailure(hr) : qetcli::kExitOk;
}

}  // namespace qetm2v
