// qetm2v index FILE [-o DOC] [--settings DOC] [--progress]: opens FILE and
// writes its index as the settings document (UTF-8), which a later opening
// restores instead of scanning the file.
#include <fstream>
#include <iostream>

#include "tools/Cli.h"
#include "tools/OpenCommandReader.h"
#include "tools/SettingsOption.h"
#include "tools/TuningOptions.h"

namespace {

int RunIndex(const std::vector<std::string>& args) {
    auto parsed = qetcli::ParseArgs(args, {"--progress"}, {"-o", qetm2v::kSettingsOption,
                                     qetm2v::kScanPauseOption, qetm2v::kThreadsOption});
    if (!parsed) return qetcli::kExitError;
    if (parsed->positional.size() != 1) return qetcli::UsageError("index needs exactly one FILE (see qetm2v index --help)");
    const std::string& file = parsed->positional[0];

    ComPtr<Im2vFile3> reader;
    if (int code = qetm2v::OpenCommandReader(*parsed, file, &reader); code != qetcli::kExitOk) return code;

    qetcli::Bstr name("MediaFileSettingsXML");
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = reader->GetAdditionalParam(name.get(), &value);
    if (FAILED(hr)) return qetcli::ReportFailure(hr);
    std::string document;
    if (value.vt == VT_BSTR && value.bstrVal)
        document = qetcli::Utf16ToUtf8(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)));
    VariantClear(&value);
    reader->CloseFile();
    // The export has nothing to write for an index without entries.
    if (document.empty()) return qetcli::UsageError(file + " has no index to write");

    // DOC is opened only now, so a failed opening leaves an earlier one intact.
    const auto out = parsed->options.find("-o");
    if (out == parsed->options.end()) {
        std::cout << document;
        std::cout.flush();
        return std::cout ? qetcli::kExitOk : qetcli::UsageError("writing the document failed");
    }
    std::ofstream doc(out->second, std::ios::binary | std::ios::trunc);
    if (!doc) return qetcli::UsageError("cannot write " + out->second);
    doc << document;
    doc.close();
    return doc ? qetcli::kExitOk : qetcli::UsageError("writing " + out->second + " failed");
}

const qetcli::CommandRegistrar registrar({
    "index",
    "open FILE and write its index as a settings document",
    std::string("usage: qetm2v index FILE [-o DOC] [--settings DOC] [--scan-pause MS] [--threads N]\n"
                "                          [--progress]\n\n"
                "Opens FILE (scanning it when no reader of this user holds its index) and\n"
                "writes the index as the MediaFileSettingsXML document, UTF-8, to DOC or\n"
                "to stdout.  Handed back with --settings, the document spares a later\n"
                "opening of FILE the scan.\n\n"
                "  -o DOC           write the document to DOC instead of stdout\n") +
        qetm2v::kSettingsUsage + qetm2v::kTuningUsage +
        "  --progress       draw the progress bar on stderr even when it is not a terminal\n\n"
        "Ctrl-C cancels the opening.\n"
        "exit status: 0 ok, 2 error, 130 cancelled\n",
    RunIndex,
});

}  // namespace
