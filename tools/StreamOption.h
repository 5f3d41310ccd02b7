// The --stream N option of the subcommands that open a file: which video
// stream of a container to serve (a transport stream's PID, a program
// stream's stream_id; decimal or 0x hex).  Without it the reader serves the
// container's first MPEG-1/2 video stream.
#pragma once

#include "QETm2vFile3.h"
#include "tools/CommandLine.h"

namespace qetm2v {

// *stream stays 0 when the option is not given.
void DeclareStreamOption(qetcli::CommandLine& line, int* stream);

// Sets "VideoStream" for a stream other than 0.  kExitOk, or the exit code
// after the error line was printed.
int ApplyStreamOption(Im2vFile3* reader, int stream);

}  // namespace qetm2v
