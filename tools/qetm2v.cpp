// qetm2v: a command-line host of the reader library.  Subcommands live in
// tools/Cmd*.cpp and register themselves.
#include <iostream>
#include <string>
#include <vector>

#include "tools/Cli.h"

namespace {

void PrintOverview(std::ostream& out) {
    out << "usage: qetm2v COMMAND [ARGS...]\n"
           "       qetm2v COMMAND --help\n\n"
           "MPEG-1/MPEG-2 video elementary stream tool.\n\n"
           "commands:\n";
    std::size_t width = 0;
    for (const auto& [name, command] : qetcli::Commands()) width = std::max(width, name.size());
    for (const auto& [name, command] : qetcli::Commands())
        out << "  " << name << std::string(width - name.size() + 2, ' ') << command.summary << "\n";
    out << "\nexit status: 0 success, 1 answer no, 2 error, 130 cancelled\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintOverview(std::cerr);
        return qetcli::kExitError;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        if (args[0] == "help" && args.size() > 1) {
            auto it = qetcli::Commands().find(args[1]);
            if (it == qetcli::Commands().end()) return qetcli::UsageError("unknown command '" + args[1] + "'");
            std::cout << it->second.usage;
            return qetcli::kExitOk;
        }
        PrintOverview(std::cout);
        return qetcli::kExitOk;
    }
    auto it = qetcli::Commands().find(args[0]);
    if (it == qetcli::Commands().end())
        return qetcli::UsageError("unknown command '" + args[0] + "' (see qetm2v --help)");
    std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const std::string& a : rest) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            std::cout << it->second.usage;
            return qetcli::kExitOk;
        }
    }
    try {
        return it->second.run(rest);
    } catch (const std::exception& e) {
        return qetcli::UsageError(e.what());
    }
}
