// The --scan-pause MS and --threads N options of the subcommands that open a
// file.  The tool scans without pausing unless asked to: the person is
// waiting for the index, and the pause only serves other programs reading
// the disk at the same time.
#pragma once

#include <string>

#include "QETm2vFile3.h"
#include "tools/Cli.h"

namespace qetm2v {

inline constexpr const char* kScanPauseOption = "--scan-pause";
inline constexpr const char* kThreadsOption = "--threads";

// The tool's pause when --scan-pause is not given, instead of the library's
// qetparam::kScanPauseDefaultMs.
inline constexpr int kToolScanPause = 0;

// The options' lines for a command's usage text.
std::string TuningUsage();

// Sets "ScanPause" (the option's value or kToolScanPause) and, when
// --threads was given, "DecoderThreads" on the reader.  kExitOk, or the exit
// code after the error line was printed.
int ApplyTuningOptions(Im2vFile3* reader, const qetcli::ParsedArgs& parsed);

}  // namespace qetm2v
