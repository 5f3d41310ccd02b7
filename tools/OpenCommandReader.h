// The reader of a subcommand that opens FILE: its arguments parsed with the
// opening options, the reader created, handed the --settings document (or the
// index cache's, unless --no-cache) and the --scan-pause / --threads values,
// given the command's properties, then opened with the progress bar
// (--progress) and Ctrl-C as cancel.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QETm2vFile3.h"
#include "hostkit/PulldownScan.h"
#include "tools/Cli.h"

namespace qetm2v {

// The opening options a command offers beside --settings and --pulldown: the
// tuning options too, or not (commands that decode nothing).
enum class OpeningOptions { kWithTuning, kWithoutTuning };

inline constexpr const char* kNoCacheFlag = "--no-cache";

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

// What a command may ask of its opening besides the reader.
struct OpeningReport {
    double openMs = 0;                                  // the time OpenFile took
    bool fromCache = false;                             // the index was restored from the index cache
    bool cacheRefused = false;                          // the reader refused the cached document (it is replaced)
    std::optional<QETHostKit::PulldownFacts> pulldown;  // the file's; none when it cannot be read
};

// kExitOk with *reader open (and *report filled, when asked for), or the exit
// code after the error line was printed.
int OpenCommandReader(const qetcli::ParsedArgs& parsed, const std::string& file, ComPtr<Im2vFile3>* reader,
                      const BeforeOpen& beforeOpen = {}, OpeningReport* report = nullptr);

}  // namespace qetm2v
