// The --stream N option of the subcommands that open a file: which video
// stream of a container to serve (a transport stream's PID, a program
// stream's stream_id; decimal or 0x hex).  Without it the reader serves the
// container's first MPEG-1/2 video stream.
#pragma once

#include <string>

#include "QETm2vFile3.h"
#include "tools/Cli.h"

namespace qetm2v {

inline constexpr const char* kStreamOption = "--stream";
extern const char* const kStreamUsage;

// The option's value, 0 when it is not given, -1 (after the error line) when
// it is not a stream id.
long StreamOptionValue(const qetcli::ParsedArgs& parsed);

// Sets "VideoStream" when the option was given.  kExitOk, or the exit code
// after the error line was printed.
int ApplyStreamOption(Im2vFile3* reader, const qetcli::ParsedArgs& parsed);

}  // namespace qetm2v
