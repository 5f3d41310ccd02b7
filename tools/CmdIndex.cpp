// qetm2v index FILE [-o DOC] [--settings DOC] [--pulldown MODE] [--progress]: opens FILE and
// writes its index as the settings document (UTF-8), which a later opening
// restores instead of scanning the file.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "hostkit/ReaderParams.h"
#include "tools/Cli.h"
#include "tools/OpenCommandReader.h"

namespace {

int RunIndex(const std::vector<std::string>& args) {
    const auto parsed = qetm2v::ParseOpeningCommand("index", args, {"--json"}, {"-o"});
    if (!parsed) return qetcli::kExitError;
    const std::string& file = parsed->positional[0];

    ComPtr<Im2vFile3> reader;
    if (int code = qetm2v::OpenCommandReader(*parsed, file, &reader); code != qetcli::kExitOk) return code;

    std::string document;
    const HRESULT hr = QETHostKit::GetTextParam(reader.get(), qetparam::kSettingsXml.Wide(), &document);
    if (FAILED(hr)) return qetcli::ReportFailure(hr, file + ": exporting the settings document");
    reader->CloseFile();
    // The export has nothing to write for an index without entries.
    if (document.empty()) return qetcli::UsageError(file + ": no index to write (no random-access entry)");
    const bool json = parsed->flags.count("--json") > 0;

    // DOC is opened only now, so a failed opening leaves an earlier one intact.
    const auto out = parsed->options.find("-o");
    if (out == parsed->options.end()) {
        if (json)
            qetcli::PrintJson({{"file", file}, {"document", document}});
        else
            std::cout << document;
        std::cout.flush();
        return std::cout ? qetcli::kExitOk : qetcli::UsageError("writing the document to standard output failed");
    }
    std::ofstream doc(out->second, std::ios::binary | std::ios::trunc);
    if (!doc)
        return qetcli::UsageError(out->second + ": cannot write the settings document (" + std::strerror(errno) + ")");
    doc << document;
    doc.close();
    if (!doc) return qetcli::UsageError(out->second + ": writing the settings document failed");
    if (json) qetcli::PrintJson({{"file", file}, {"output", out->second}, {"bytes", document.size()}});
    return qetcli::kExitOk;
}

const qetcli::CommandRegistrar registrar({
    "index",
    "open FILE and write its index as a settings document",
    std::string("usage: qetm2v index FILE [-o DOC] [--settings DOC] [--scan-pause MS] [--threads N] [--pulldown MODE]\n"
                "                          [--progress]\n\n"
                "Opens FILE (scanning it when no reader of this user holds its index) and\n"
                "writes the index as the MediaFileSettingsXML document, UTF-8, to DOC or\n"
                "to stdout.  Handed back with --settings, the document spares a later\n"
                "opening of FILE the scan.\n\n"
                "  -o DOC           write the document to DOC instead of stdout\n"
                "  --json           print {\"file\", \"output\", \"bytes\"} (with -o) or\n"
                "                   {\"file\", \"document\"} as one JSON object\n") +
        qetm2v::OpeningUsage() +
        "\nCtrl-C cancels the opening.\n"
        "exit status: 0 ok, 2 error, 130 cancelled\n",
    RunIndex,
});

}  // namespace
