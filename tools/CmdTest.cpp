// qetm2v test FILE [--stream N] [--json]: does FILE look like an MPEG-1/2
// video stream the reader can open, bare or in a container, and in which?
#include <filesystem>
#include <iostream>

#include "hostkit/BstrText.h"
#include "hostkit/ErrorDescription.h"
#include "hostkit/ReaderCreation.h"
#include "tools/Cli.h"
#include "tools/CommandLine.h"
#include "tools/StreamOption.h"

namespace {

// What the stream test answers for a file that ends before a stream could.
constexpr HRESULT kStreamUnavailable = MakeHResult(0x80040705u);

struct TestArgs {
    std::string file;
    int stream = 0;
    bool json = false;
};

int Run(const TestArgs& args) {
    const std::string& file = args.file;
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

    bool yes = answer == VARIANT_TRUE;
    // Which container, and which stream of it: a bare stream keeps its plain answer.
    LONG kind = QET_CONTAINER_ELEMENTARY, served = 0;
    std::string summary;
    ComPtr<IQETm2vContainerInspect> inspect;
    if (SUCCEEDED(hr) && SUCCEEDED(reader->QueryInterface(IID_IQETm2vContainerInspect, inspect.put_void())) &&
        inspect) {
        BSTR text = nullptr;
        const HRESULT probed = inspect->ProbeFile(name.get(), args.stream, &kind, &served, &text);
        summary = QETHostKit::Utf8(text);
        SysFreeString(text);
        if (FAILED(probed)) return qetcli::ReportFileFailure(probed, file);
        if (kind != QET_CONTAINER_ELEMENTARY) yes = probed == S_OK;
    }
    const bool container = kind != QET_CONTAINER_ELEMENTARY;
    // isM2v and readerStatus: the names of the first release, kept for one more.
    if (args.json) {
        nlohmann::json j = {{"file", file},
                            {"is_m2v", yes},
                            {"reader_status", status},
                            {"isM2v", yes},
                            {"readerStatus", status},
                            {"container", std::string(qetcontainer::KindOf(kind).tag)},
                            {"stream", container && served ? nlohmann::json(served) : nlohmann::json()}};
        if (container) j["summary"] = summary;
        qetcli::PrintJson(j);
    } else {
        std::cout << (yes ? "yes" : "no") << (container ? ": " + summary : std::string()) << std::endl;
    }
    return yes ? qetcli::kExitOk : qetcli::kExitNo;
}

void Declare(qetcli::CommandLine& line, TestArgs* args) {
    line.Describe(
        "For a bare video elementary stream, looks for a sequence header and a\n"
        "group-of-pictures start code in the first 327,680 bytes of FILE and prints\n"
        "yes or no.  For a container (program stream, DVD VOB, MPEG-1 system stream,\n"
        "transport stream, M2TS) it says which, and which video stream it would read\n"
        "(\"yes: MPEG-2 transport stream, video PID 0x0100\"), or what it holds\n"
        "instead (\"no: MPEG-2 transport stream without MPEG-1/2 video: ...\").\n");
    line.Note(
        "A file too short to hold a stream (an empty one too) answers no.  An error\n"
        "is one line on stderr, e.g.\n"
        "  qetm2v: FILE: 0x80040303 File access error. (No such file or directory)\n");
    line.ExitStatus(qetcli::kExitOk, "yes");
    line.ExitStatus(qetcli::kExitNo, "no");
    line.File(&args->file);
    qetm2v::DeclareStreamOption(line, &args->stream);
    line.Flag("--json", &args->json,
              "print {\"file\", \"is_m2v\", \"reader_status\", \"container\", \"stream\"} (and \"summary\" for a "
              "container) as one JSON object (also under the old names isM2v and readerStatus, for this release)");
}

const qetcli::CommandRegistrar registrar(
    qetcli::MakeCommand("test", "tell whether FILE holds MPEG-1/MPEG-2 video the reader can open", Declare, Run));

}  // namespace
