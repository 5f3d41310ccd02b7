// qetm2v register / unregister: record the library's class, ProgIDs, AppID
// and type library in the per-user registration hive, or remove them.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "QETm2vFile3/RegistryHiveFormat.h"
#include "tools/Cli.h"

namespace {

// Why the hive cannot be written, found by checking the path ourselves: the
// file, or the nearest folder on its way that exists.
std::string HiveProblem(const std::string& hive) {
    namespace fs = std::filesystem;
    // Passing an error_code selects the overloads that report failure through it instead of
    // throwing, so diagnosing one error cannot raise a filesystem exception from these checks.
    std::error_code ec;
    fs::path at = fs::path(hive);
    if (fs::exists(at, ec)) {
        if (fs::is_directory(at, ec)) return std::strerror(EISDIR);
        // An existing hive must be both readable and writable. An empty result means that no
        // problem was found here, and errno is read right after access, before another call can
        // change it.
        return ::access(at.c_str(), R_OK | W_OK) == 0 ? std::string() : std::string(std::strerror(errno));
    }
    // Climbs to the nearest existing ancestor, because missing folders would have to be created
    // there. If only ~/.local exists of ~/.local/share/QETm2vFile3/registry.txt, that folder is
    // the one tested. A bare file name has an empty parent, so the loop does not run.
    for (at = at.parent_path(); !at.empty(); at = at.parent_path()) {
        if (!fs::exists(at, ec)) continue;
        // A plain file standing where a folder is needed ends the climb here, and its path is put
        // in front of the reason.
        if (!fs::is_directory(at, ec)) return at.string() + ": " + std::strerror(ENOTDIR);
        // Creating something in a folder needs write and search permission, hence W_OK with X_OK.
        return ::access(at.c_str(), W_OK | X_OK) == 0 ? std::string() : at.string() + ": " + std::strerror(errno);
    }
    return {};
}

int RunRegistration(const std::string& name, const std::vector<std::string>& args, HRESULT (*action)(),
                    const char* done) {
    auto parsed = qetcli::ParseArgs(args, {"--json"});
    if (!parsed) return qetcli::kExitError;
    if (!parsed->positional.empty())
        return qetcli::UsageError(name + " takes no FILE (see qetm2v " + name + " --help)");
    // The action takes no path, so this one serves the messages and the diagnosis only; it has to
    // be the path the action itself uses for them to be true.
    const std::string hive = qethive::DefaultHivePath();
    HRESULT hr = action();
    if (FAILED(hr)) {
        // The path is examined only after a failure, so the reason describes its state at that
        // moment and may be empty.
        return qetcli::ReportFailure(hr, name + ": cannot write the registration hive " + hive, HiveProblem(hive));
    }
    // FAILED lets through success codes other than S_OK, so the JSON gives the actual code.
    if (parsed->flags.count("--json"))
        qetcli::PrintJson({{"command", name}, {"hive", hive}, {"result", qetcli::HResultHex(hr)}});
    else
        std::cout << done << " " << hive << std::endl;
    return qetcli::kExitOk;
}

// Shared by both commands. As a constexpr pointer it is initialized before the registrars below
// use it, and since it is a plain pointer, the text in front of it must be a std::string for + to
// join them.
constexpr const char* kHiveHelp =
    "The hive is $QET_REGISTRY_HIVE when set, else\n"
    "$XDG_DATA_HOME/QETm2vFile3/registry.txt, else\n"
    "~/.local/share/QETm2vFile3/registry.txt.\n\n"
    "  --json   print {\"command\", \"hive\", \"result\"} as one JSON object\n\n"
    "exit status: 0 done, 2 error (the hive cannot be read or written)\n";

const qetcli::CommandRegistrar registerCommand({
    "register",
    "register the reader class in the per-user registration hive",
    std::string("usage: qetm2v register [--json]\n\n"
                "Runs DllRegisterServer: writes the ProgIDs QETm2vFile3.m2vFile3(.1), the\n"
                "class {EEECE72A-5034-4128-8F00-B7A536AB03AF} with this library as its\n"
                "InprocServer32, the AppID and the type library.  Registering again\n"
                "changes nothing.\n\n") +
        kHiveHelp,
    [](const std::vector<std::string>& args) {
        return RunRegistration("register", args, DllRegisterServer, "registered in");
    },
});

// The lambda fits RunRegistration to the handler signature by fixing the name, the library
// function and the wording of the success line.
const qetcli::CommandRegistrar unregisterCommand({
    "unregister",
    "remove the reader class from the per-user registration hive",
    std::string("usage: qetm2v unregister [--json]\n\n"
                "Runs DllUnregisterServer: removes what register wrote; the CLSID and\n"
                "AppID roots stay.\n\n") +
        kHiveHelp,
    [](const std::vector<std::string>& args) {
        return RunRegistration("unregister", args, DllUnregisterServer, "unregistered from");
    },
});

}  // namespace
