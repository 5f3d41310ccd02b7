// Opening a file for a subcommand: times OpenFile, draws a progress bar on
// stderr from the ProcessVideoFile events while the index is built, and turns
// Ctrl-C into the events' cancel flag.
#pragma once

#include <string>

#include "QETm2vFile3.h"
#include "tools/ProgressBar.h"

namespace qetm2v {

struct OpenOutcome {
    HRESULT hr = E_FAIL;
    double openMs = 0.0;       // wall-clock time of OpenFile
    bool interrupted = false;  // SIGINT arrived during the opening
};

OpenOutcome OpenWithProgress(Im2vFile3* reader, const std::string& file, bool drawProgress);

// The exit code for an opening: 0 when it succeeded and was not interrupted;
// otherwise the error line is printed (130 for a cancelled opening, else 2).
int OpenExitCode(const OpenOutcome& outcome, const std::string& file);

}  // namespace qetm2v
