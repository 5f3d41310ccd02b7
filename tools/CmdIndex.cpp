// qetm2v index FILE [-o DOC] [--settings DOC] [--pulldown MODE] [--progress]: opens FILE and
// writes its index as the settings document (UTF-8), which a later opening
// restores instead of scanning the file.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "hostkit/ReaderParams.h"
#include "tools/Cli.h"
#include "tools/CommandLine.h"
#include "tools/OpenCommandReader.h"

namespace {

struct IndexArgs {
    std::string file;
    std::optional<std::string> out;
    bool json = false;
    qetm2v::OpeningArgs opening;
};

int Run(const IndexArgs& args) {
    const std::string& file = args.file;
    ComPtr<Im2vFile3> reader;
    if (int code = qetm2v::OpenCommandReader(args.opening, file, &reader); code != qetcli::kExitOk) return code;

    std::string document;
    const HRESULT hr = QETHostKit::GetTextParam(reader.get(), qetparam::kSettingsXml.Wide(), &document);
    if (FAILED(hr)) return qetcli::ReportFailure(hr, file + ": exporting the settings document");
    reader->CloseFile();
    // The export has nothing to write for an index without entries.
    if (document.empty()) return qetcli::UsageError(file + ": no index to write (no random-access entry)");
    const bool json = args.json;

    // DOC is opened only now, so a failed opening leaves an earlier one intact.
    if (!args.out) {
        if (json)
            qetcli::PrintJson({{"file", file}, {"document", document}});
        else
            std::cout << document;
        std::cout.flush();
        return std::cout ? qetcli::kExitOk : qetcli::UsageError("writing the document to standard output failed");
    }
    std::ofstream doc(*args.out, std::ios::binary | std::ios::trunc);
    if (!doc)
        return qetcli::UsageError(*args.out + ": cannot write the settings document (" + std::strerror(errno) + ")");
    doc << document;
    doc.close();
    if (!doc) return qetcli::UsageError(*args.out + ": writing the settings document failed");
    if (json) qetcli::PrintJson({{"file", file}, {"output", *args.out}, {"bytes", document.size()}});
    return qetcli::kExitOk;
}

void Declare(qetcli::CommandLine& line, IndexArgs* args) {
    line.Describe(
        "Opens FILE (scanning it when no reader of this user holds its index) and\n"
        "writes the index as the MediaFileSettingsXML document, UTF-8, to DOC or\n"
        "to stdout.  Handed back with --settings, the document spares a later\n"
        "opening of FILE the scan.\n");
    line.ExitStatus(qetcli::kExitOk, "ok");
    line.File(&args->file);
    line.Text("-o", "DOC", &args->out, "write the document to DOC instead of stdout");
    line.Flag("--json", &args->json,
              "print {\"file\", \"output\", \"bytes\"} (with -o) or {\"file\", \"document\"} as one JSON object");
    qetm2v::DeclareOpeningOptions(line, &args->opening);
}

const qetcli::CommandRegistrar registrar(qetcli::MakeCommand("index",
                                                             "open FILE and write its index as a settings document",
                                                             Declare, Run));

}  // namespace
