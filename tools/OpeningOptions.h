// The options of the commands that open FILE, declared together: --settings,
// the tuning options where offered, --pulldown, --stream, --no-cache and
// --progress.
#pragma once

#include <optional>
#include <string>

#include "tools/CommandLine.h"
#include "tools/TuningOptions.h"

namespace qetm2v {

// The tuning options too, or not (commands that decode nothing).
enum class OpeningOptions { kWithTuning, kWithoutTuning };

struct OpeningArgs {
    std::optional<std::string> settings;  // the document to restore the index from
    TuningArgs tuning;
    std::optional<std::string> pulldown;  // the hosts' default for the file when not given
    int stream = 0;                       // 0: the container's first video stream
    bool noCache = false;
    bool progress = false;  // draw progress even when stderr is no terminal
};

// A command that opens FILE and prints what it finds, as text or with --json.
struct ReportArgs {
    std::string file;
    bool json = false;
    OpeningArgs opening;
};

void DeclareOpeningOptions(qetcli::CommandLine& line, OpeningArgs* args,
                           OpeningOptions offered = OpeningOptions::kWithTuning);

// FILE, --json (its help: what it prints) and the opening options; exit
// status 0 for a report made.
void DeclareReport(qetcli::CommandLine& line, ReportArgs* args, const std::string& jsonHelp,
                   OpeningOptions offered = OpeningOptions::kWithTuning);

}  // namespace qetm2v
