// qetm2v register / unregister: record the library's class, ProgIDs, AppID
// and type library in the per-user registration hive, or remove them.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "QETm2vFile3/RegistryHiveFormat.h"
#include "tools/Cli.h"
#include "tools/CommandLine.h"

namespace {

// Why the hive cannot be written, found by checking the path ourselves: the
// file, or the nearest folder on its way that exists.
std::string HiveProblem(const std::string& hive) {
    namespace fs = std::filesystem;
    // Passing ec keeps the filesystem queries from throwing; one that fails reads as false, so
    // that path counts as absent.
    std::error_code ec;
    fs::path at = fs::path(hive);
    if (fs::exists(at, ec)) {
        if (fs::is_directory(at, ec)) return std::strerror(EISDIR);
        // An empty string means no problem was found. Both rights are asked for, and errno is read
        // right after the call that set it. access tests the real user id, not the effective one.
        return ::access(at.c_str(), R_OK | W_OK) == 0 ? std::string() : std::string(std::strerror(errno));
    }
    // Climbs towards the root until something exists: with ~/.local present and ~/.local/share
    // missing, the check of the default hive ends at ~/.local. A relative path can run out of
    // parents instead; the loop then ends and no problem is named.
    for (at = at.parent_path(); !at.empty(); at = at.parent_path()) {
        if (!fs::exists(at, ec)) continue;
        if (!fs::is_directory(at, ec)) return at.string() + ": " + std::strerror(ENOTDIR);
        // Creating a file or folder inside needs both write and search rights on the folder.
        return ::access(at.c_str(), W_OK | X_OK) == 0 ? std::string() : at.string() + ": " + std::strerror(errno);
    }
    return {};
}

// register and unregister: the action, and what is printed when it is done.
struct RegistrationArgs {
    std::string name;
    // Null until DeclareRegister or DeclareUnregister sets it; Run calls it without a test, so one
    // of them has to run first.
    HRESULT (*action)() = nullptr;
    const char* done = "";
    bool json = false;
};

int Run(const RegistrationArgs& args) {
    // Used for the messages: the action takes no argument and is not told this path.
    const std::string hive = qethive::DefaultHivePath();
    HRESULT hr = args.action();
    if (FAILED(hr)) {
        // The path is examined after the failure, so a working registration depends on none of
        // these checks.
        return qetcli::ReportFailure(hr, args.name + ": cannot write the registration hive " + hive, HiveProblem(hive));
    }
    if (args.json)
        qetcli::PrintJson({{"command", args.name}, {"hive", hive}, {"result", qetcli::HResultHex(hr)}});
    else
        std::cout << args.done << " " << hive << std::endl;
    return qetcli::kExitOk;
}

void DeclareRegistration(qetcli::CommandLine& line, RegistrationArgs* args, const char* description) {
    line.Describe(std::string(description) +
                  "\nThe hive is $QET_REGISTRY_HIVE when set, else\n"
                  "$XDG_DATA_HOME/QETm2vFile3/registry.txt, else\n"
                  "~/.local/share/QETm2vFile3/registry.txt.\n");
    line.ExitStatus(qetcli::kExitOk, "done");
    line.ExitStatus(qetcli::kExitError, "error (the hive cannot be read or written)");
    line.NoFile();
    line.Flag("--json", &args->json, "print {\"command\", \"hive\", \"result\"} as one JSON object");
}

void DeclareRegister(qetcli::CommandLine& line, RegistrationArgs* args) {
    *args = {"register", DllRegisterServer, "registered in"};
    DeclareRegistration(line, args,
                        "Runs DllRegisterServer: writes the ProgIDs QETm2vFile3.m2vFile3(.1), the\n"
                        "class {EEECE72A-5034-4128-8F00-B7A536AB03AF} with this library as its\n"
                        "InprocServer32, the AppID and the type library.  Registering again\n"
                        "changes nothing.\n");
}

void DeclareUnregister(qetcli::CommandLine& line, RegistrationArgs* args) {
    *args = {"unregister", DllUnregisterServer, "unregistered from"};
    DeclareRegistration(line, args,
                        "Runs DllUnregisterServer: removes what register wrote; the CLSID and\n"
                        "AppID roots stay.\n");
}

const qetcli::CommandRegistrar registerCommand(qetcli::MakeCommand(
    "register", "register the reader class in the per-user registration hive", DeclareRegister, Run));

// Shares Run with register; the two differ in what their declaring functions put into
// RegistrationArgs.
const qetcli::CommandRegistrar unregisterCommand(qetcli::MakeCommand(
    "unregister", "remove the reader class from the per-user registration hive", DeclareUnregister, Run));

}  // namespace
