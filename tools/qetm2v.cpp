// qetm2v: a command-line host of the reader library.  Subcommands live in
// tools/Cmd*.cpp and register themselves.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "hostkit/AvLogHook.h"
#include "tools/Cli.h"
#include "tools/CommandLine.h"

namespace {

// Takes the stream from the caller, so the same text goes to stderr when no command was given and
// to stdout when help was asked for.
void PrintOverview(std::ostream& out) {
    out << "usage: qetm2v [-v] COMMAND [ARGS...]\n"
           "       qetm2v COMMAND --help\n"
           "       qetm2v --version [--json]\n\n"
           "MPEG-1/MPEG-2 video elementary stream tool.\n\n"
           "  -v   show libavcodec's own messages (hidden by default)\n\n"
           "commands:\n";
    // The widest name has to be known before any row is printed. With names of 6 and 9 characters,
    // the shorter gets 9 - 6 + 2 = 5 spaces and the longer 2, so the summaries line up and the
    // unsigned subtraction cannot wrap.
    std::size_t width = 0;
    for (const auto& [name, command] : qetcli::Commands()) width = std::max(width, name.size());
    for (const auto& [name, command] : qetcli::Commands())
        out << "  " << name << std::string(width - name.size() + 2, ' ') << command.summary << "\n";
    out << "\nEvery command takes --json (see the README for the keys).\n"
           "exit status: 0 success; 1 the answer is no (test) or partly no (frames,\n"
           "thumbs, timecodes: pictures lost or the decoder rejected data, summed up\n"
           "on stderr);\n"
           "2 error (one line on stderr); 130 cancelled\n";
}

// The command's help, or its run on args.
int RunCommand(const qetcli::CommandEntry& entry, const std::vector<std::string>& args, bool help) {
    // The command is bound to the line before Help or Parse is called on it, and the function that
    // bind returns runs only after a successful parse. With help set, args are not parsed at all.
    qetcli::CommandLine line(entry.name);
    const std::function<int()> run = entry.bind(line);
    if (help) {
        std::cout << line.Help();
        return qetcli::kExitOk;
    }
    if (const int code = line.Parse(args); code != qetcli::kExitOk) return code;
    return run();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // -v anywhere before "--" is the tool's, not the command's.
    const auto optionsEnd = std::find(args.begin(), args.end(), std::string("--"));
    // remove_if only moves the kept arguments forward within the part before "--", and the erase
    // below drops the leftover tail. So {-v, X, --, -v} becomes {X, --, -v}.
    const auto verbose =
        std::remove_if(args.begin(), optionsEnd, [](const std::string& a) { return a == "-v" || a == "--verbose"; });
    // Must be worked out before the erase, which invalidates both iterators.
    const bool talk = verbose != optionsEnd;
    args.erase(verbose, optionsEnd);
    QETHostKit::RouteAvLog(talk ? AV_LOG_INFO : AV_LOG_QUIET);
    // Tested after -v is removed, so "-v --version" works too; after a command name, --version is
    // left to that command.
    if (!args.empty() && args[0] == "--version") {
        if (args.size() > 1 && args[1] == "--json")
            qetcli::PrintJson({{"version", QET_TOOL_VERSION}});
        else
            std::cout << "qetm2v " << QET_TOOL_VERSION << std::endl;
        return qetcli::kExitOk;
    }
    if (args.empty()) {
        PrintOverview(std::cerr);
        return qetcli::kExitError;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        if (args[0] == "help" && args.size() > 1) {
            auto it = qetcli::Commands().find(args[1]);
            if (it == qetcli::Commands().end()) return qetcli::UsageError("unknown command '" + args[1] + "'");
            return RunCommand(it->second, {}, true);
        }
        PrintOverview(std::cout);
        return qetcli::kExitOk;
    }
    // The lookup comes before the --help scan, so an unknown name is an error even with --help.
    auto it = qetcli::Commands().find(args[0]);
    if (it == qetcli::Commands().end())
        return qetcli::UsageError("unknown command '" + args[0] + "' (see qetm2v --help)");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // --help anywhere before "--" asks for help, whatever else is given.
    const bool help = std::any_of(rest.begin(), std::find(rest.begin(), rest.end(), std::string("--")),
                                  [](const std::string& a) { return a == "--help" || a == "-h"; });
    // A std::exception from binding, parsing or running the command ends here, and its message
    // goes through UsageError, whose result becomes the exit status.
    try {
        return RunCommand(it->second, rest, help);
    } catch (const std::exception& e) {
        return qetcli::UsageError(e.what());
    }
}
