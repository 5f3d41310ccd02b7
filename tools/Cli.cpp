/*
 * Keeps the table of subcommands and turns failures into one line on stderr and an exit status.
 * Registrars fill a map shared by the whole process, which Commands gives out read-only and sorted
 * by name. The failure reports about an HRESULT all go through PrintFailure, so their wording and
 * exit codes are decided there.
 */
#include "tools/Cli.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "hostkit/ErrorDescription.h"
#include "hostkit/PathErrno.h"

namespace qetcli {

namespace {

std::map<std::string, CommandEntry>& Registry() {
    // Built on first use, so static registrars in other sources can add to it whatever order they
    // are initialised in.
    static std::map<std::string, CommandEntry> commands;
    return commands;
}

constexpr HRESULT kOpenCancelled = MakeHResult(0x8004030Eu);

}  // namespace

CommandRegistrar::CommandRegistrar(CommandEntry entry) {
    // Copied first, because entry itself is moved into the map. A second command of the same name
    // is not added: emplace keeps the first.
    std::string name = entry.name;
    Registry().emplace(std::move(name), std::move(entry));
}

const std::map<std::string, CommandEntry>& Commands() { return Registry(); }

std::string HResultHex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

namespace {

int PrintFailure(HRESULT hr, const std::string& what, const std::string& reason) {
    std::string line = "qetm2v: ";
    if (!what.empty()) line += what + ": ";
    line += HResultHex(hr);
    std::string description = QETHostKit::TakeErrorDescription();
    if (!description.empty()) line += " " + description;
    if (!reason.empty()) line += " (" + reason + ")";
    std::cerr << line << std::endl;
    return hr == kOpenCancelled ? kExitCancelled : kExitError;
}

}  // namespace

int ReportFailure(HRESULT hr, const std::string& what) { return PrintFailure(hr, what, {}); }

int ReportFailure(HRESULT hr, const std::string& what, const std::string& reason) {
    return PrintFailure(hr, what, reason);
}

int ReportFileFailure(HRESULT hr, const std::string& file) {
    // A cancelled opening says nothing about the path, so it is not checked then.
    return PrintFailure(hr, file, hr == kOpenCancelled ? std::string() : PathProblem(file));
}

std::string PathProblem(const std::string& path) {
    if (const int error = QETHostKit::PathErrno(path)) return std::strerror(error);
    if (std::string kind = QETHostKit::PathKindProblem(path); !kind.empty()) return kind;
    struct stat st {};
    // Size 0 means empty only for a regular file; pipes and devices can report 0 and still give
    // bytes.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) return "empty file";
    return {};
}

int UsageError(const std::string& message) {
    std::cerr << "qetm2v: " << message << std::endl;
    return kExitError;
}

void PrintJson(const nlohmann::json& value) { std::cout << value.dump() << std::endl; }

}  // namespace qetcli
