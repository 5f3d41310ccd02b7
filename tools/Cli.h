// Shared pieces of the qetm2v subcommands: the command registry, argument
// parsing, exit codes, error lines and JSON output.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QETm2vFile3.h"

namespace qetcli {

enum ExitCode : int {
    kExitOk = 0,
    kExitNo = 1,  // the command ran; its answer is no, or partly no (pictures lost)
    kExitError = 2,
    kExitCancelled = 130,
};

// ---- commands ---------------------------------------------------------------

struct Command {
    std::string name;
    std::string summary;                                           // one line for `qetm2v --help`
    std::string usage;                                             // full text for `qetm2v NAME --help`
    std::function<int(const std::vector<std::string>& args)> run;  // args after the name
};

// Each tools/Cmd*.cpp defines one static CommandRegistrar.
struct CommandRegistrar {
    explicit CommandRegistrar(Command command);
};

const std::map<std::string, Command>& Commands();

// ---- arguments --------------------------------------------------------------

struct ParsedArgs {
    std::vector<std::string> positional;
    std::set<std::string> flags;                 // given flags, e.g. "--json"
    std::map<std::string, std::string> options;  // given options with a value
    bool help = false;
};

// Splits args by the flags and value options the command knows.  "--" ends
// the options.  On an unknown option or a missing value prints the error line
// and returns nothing.
std::optional<ParsedArgs> ParseArgs(const std::vector<std::string>& args, const std::set<std::string>& flags,
                                    const std::set<std::string>& valueOptions = {});

// ---- errors -----------------------------------------------------------------

// "0x80040303"
std::string HResultHex(HRESULT hr);

// Prints "qetm2v: WHAT: 0x80040303 File access error." (without "WHAT: "
// when what is empty) and returns the exit code for hr: 130 for a cancelled
// opening, else 2.
int ReportFailure(HRESULT hr, const std::string& what = {});
// ... with "(reason)" at the end when reason is not empty.
int ReportFailure(HRESULT hr, const std::string& what, const std::string& reason);

// The same for a failure about FILE, with the system's reason when checking
// the path finds one: "qetm2v: FILE: 0x80040303 File access error. (No such
// file or directory)".
int ReportFileFailure(HRESULT hr, const std::string& file);

// What the system says about reading path ("No such file or directory", "Is a
// directory", "empty file"), or "" when it can be opened and has bytes.
std::string PathProblem(const std::string& path);

// Prints "qetm2v: message" and returns 2.
int UsageError(const std::string& message);

// ---- output -----------------------------------------------------------------

// One JSON object on stdout; doubles in their shortest round-trip form.
void PrintJson(const nlohmann::json& value);

}  // namespace qetcli
