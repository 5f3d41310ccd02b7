// The --scan-pause MS and --threads N options of the subcommands that open a
// file.  The tool scans without pausing unless asked to: the person is
// waiting for the index, and the pause only serves other programs reading
// the disk at the same time.
#pragma once

#include <optional>

#include "QETm2vFile3.h"
#include "tools/CommandLine.h"

namespace qetm2v {

// The tool's pause when --scan-pause is not given, instead of the library's
// qetparam::kScanPauseDefaultMs.
inline constexpr int kToolScanPause = 0;

struct TuningArgs {
    int scanPauseMs = kToolScanPause;
    std::optional<int> threads;  // the decoder's choice when not given
};

void DeclareTuningOptions(qetcli::CommandLine& line, TuningArgs* tuning);

// Sets "ScanPause" and, when --threads was given, "DecoderThreads" on the
// reader.  kExitOk, or the exit code after the error line was printed.
int ApplyTuningOptions(Im2vFile3* reader, const TuningArgs& tuning);

}  // namespace qetm2v
