// Shared pieces of the qetm2v subcommands: the command registry, exit
// codes, error lines and JSON output.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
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

class CommandLine;

struct CommandEntry {
    std::string name;
    std::string summary;  // one line for `qetm2v --help`
    // Declares the command's options on the line, bound to arguments of its
    // own, and gives the run on them (after the line parsed).
    std::function<std::function<int()>(CommandLine& line)> bind;
};

// The entry of a command whose options declare fills in an Args, on which
// run works.
template <class Args>
CommandEntry MakeCommand(std::string name, std::string summary, void (*declare)(CommandLine&, Args*),
                         int (*run)(const Args&)) {
    return {std::move(name), std::move(summary), [declare, run](CommandLine& line) {
                const auto args = std::make_shared<Args>();
                declare(line, args.get());
                return std::function<int()>([args, run] { return run(*args); });
            }};
}

// Each tools/Cmd*.cpp defines one static CommandRegistrar.
struct CommandRegistrar {
    explicit CommandRegistrar(CommandEntry entry);
};

const std::map<std::string, CommandEntry>& Commands();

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
