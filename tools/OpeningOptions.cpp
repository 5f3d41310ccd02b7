/*
 * Binds the command-line options of the file-opening commands to the caller's argument structs.
 * DeclareReport adds the file argument and --json, then passes &args->opening on to
 * DeclareOpeningOptions, so a report command needs only the one call. The options are given
 * addresses inside the struct, which therefore has to stay in place until the line is parsed.
 */
#include "tools/OpeningOptions.h"

#include "tools/Cli.h"
#include "tools/PulldownOption.h"
#include "tools/SettingsOption.h"
#include "tools/StreamOption.h"

namespace qetm2v {

void DeclareOpeningOptions(qetcli::CommandLine& line, OpeningArgs* args, OpeningOptions offered) {
    DeclareSettingsOption(line, &args->settings);
    // With kWithoutTuning no option is bound to args->tuning, which then keeps its defaults.
    if (offered == OpeningOptions::kWithTuning) DeclareTuningOptions(line, &args->tuning);
    DeclarePulldownOption(line, &args->pulldown);
    DeclareStreamOption(line, &args->stream);
    line.Flag("--no-cache", &args->noCache,
              "neither restore the index from the index cache nor keep it there (QETM2V_NO_CACHE=1 does the same)");
    line.Flag("--progress", &args->progress, "draw progress on stderr even when it is not a terminal");
    line.Note("Ctrl-C cancels the opening.\n");
    line.ExitStatus(qetcli::kExitCancelled, "cancelled");
}

void DeclareReport(qetcli::CommandLine& line, ReportArgs* args, const std::string& jsonHelp, OpeningOptions offered) {
    line.ExitStatus(qetcli::kExitOk, "ok");
    line.File(&args->file);
    line.Flag("--json", &args->json, jsonHelp);
    DeclareOpeningOptions(line, &args->opening, offered);
}

}  // namespace qetm2v
