// The reader of a subcommand that opens FILE: its arguments parsed with the
// opening options, the reader created, handed the --settings document and the
// --scan-pause / --threads values, given the command's properties, then
// opened with the progress bar (--progress) and Ctrl-C as cancel.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QETm2vFile3.h"
#include "tools/Cli.h"

namespace qetm2v {

// The opening options a command offers beside --settings and --pulldown: the
// tuning options too, or not (commands that decode nothing).
enum class OpeningOptions { kWithTuning, kWithoutTuning };

// ParseArgs for a command that opens one FILE: its own flags and value
// options beside --progress and the opening options.  Nothing, after the
// error line, unless the arguments parse and name exactly one FILE (then
// positional[0]).
std::optional<qetcli::ParsedArgs> ParseOpeningCommand(const std::string& command, const std::vector<std::string>& args,
                                                      std::set<std::string> flags, std::set<std::string> valueOptions,
                                                      OpeningOptions offered = OpeningOptions::kWithTuning);

// The help lines of those options and of --progress, for the command's usage.
std::string OpeningUsage(OpeningOptions offered = OpeningOptions::kWithTuning);

// Sets the reader's properties that must be in place before OpenFile.
using BeforeOpen = std::function<void(Im2vFile3*)>;

// kExitOk with *reader open (and *openMs the time OpenFile took, when asked
// for), or the exit code after the error line was printed.
int OpenCommandReader(const qetcli::ParsedArgs& parsed, const std::string& file, ComPtr<Im2vFile3>* reader,
                      const BeforeOpen& beforeOpen = {}, double* openMs = nullptr);

}  // namespace qetm2v
