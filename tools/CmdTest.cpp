// qetm2v test FILE [--json]: does FILE look like an MPEG video elementary stream?
#include <filesystem>
#include <iostream>

#include "hostkit/BstrText.h"
#include "hostkit/ErrorDescription.h"
#include "hostkit/ReaderCreation.h"
#include "tools/Cli.h"

namespace {

// What the stream test answers for a file that ends before a stream could.
constexpr HRESULT kStreamUnavailable = MakeHResult(0x80040705u);

int RunTest(const std::vector<std::string>& args) {
    auto parsed = qetcli::ParseArgs(args, {"--json"});
    if (!parsed) return qetcli::kExitError;
    if (parsed->positional.size() != 1)
        return qetcli::UsageError("test needs exactly one FILE (see qetm2v test --help)");
    const std::string& file = parsed->positional[0];

    ComPtr<Im2vFile3> reader;
    HRESULT hr = QETHostKit::CreateReader(&reader);
    if (FAILED(hr)) return qetcli::ReportFailure(hr, "creating the reader");
    VARIANT_BOOL answer = VARIANT_FALSE;
    const ComBstr name = QETHostKit::MakeBstr(file);
    hr = reader->Is_m2vFile(name.get(), &answer);
    // A readable file too short to hold a stream (an empty one too) is a no,
    // not an error.
    const std::string problem = FAILED(hr) ? qetcli::PathProblem(file) : std::string();
    if (FAILED(hr) && (problem == "empty file" ||
                       (problem.empty() && hr == kStreamUnavailable && std::filesystem::is_regular_file(file)))) {
        QETHostKit::TakeErrorDescription();
        answer = VARIANT_FALSE;
    } else if (FAILED(hr)) {
        return qetcli::ReportFileFailure(hr, file);
    }
    LONG status = 0;
    hr = reader->get_Status(&status);
    if (FAILED(hr)) return qetcli::ReportFailure(hr, file + ": reading the reader's status");

    const bool yes = answer == VARIANT_TRUE;
    // isM2v and readerStatus: the names of the first release, kept for one more.
    if (parsed->flags.count("--json"))
        qetcli::PrintJson(
            {{"file", file}, {"is_m2v", yes}, {"reader_status", status}, {"isM2v", yes}, {"readerStatus", status}});
    else
        std::cout << (yes ? "yes" : "no") << std::endl;
    return yes ? qetcli::kExitOk : qetcli::kExitNo;
}

const qetcli::CommandRegistrar registrar({
    "test",
    "tell whether FILE looks like an MPEG-1/MPEG-2 video elementary stream",
    "usage: qetm2v test FILE [--json]\n\n"
    "Looks for a sequence header and a group-of-pictures start code in the\n"
    "first 327,680 bytes of FILE and prints yes or no.\n\n"
    "  --json   print {\"file\", \"is_m2v\", \"reader_status\"} as one JSON object\n"
    "           (also under the old names isM2v and readerStatus, for this release)\n\n"
    "A file too short to hold a stream (an empty one too) answers no.\n"
    "exit status: 0 yes, 1 no, 2 error, e.g.\n"
    "  qetm2v: FILE: 0x80040303 File access error. (No such file or directory)\n",
    RunTest,
});

}  // namespace
