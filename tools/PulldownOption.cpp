/*
 * Chooses the pulldown mode and passes it to the reader as a string parameter, and reads the mode
 * back. An option on the command line is checked against the three known words; without one, a
 * scan of the file's own flags decides, and a failed scan gives "coded".
 */
#include "tools/PulldownOption.h"

#include "tools/PulldownScan.h"

namespace qetm2v {

int ApplyPulldownOption(Im2vFile3* reader, const qetcli::ParsedArgs& parsed, const std::string& file) {
    auto it = parsed.options.find(kPulldownOption);
    std::string mode;
    if (it != parsed.options.end()) {
        mode = it->second;
        if (mode != "coded" && mode != "honour" && mode != "film")
            return qetcli::UsageError("--pulldown is coded, honour or film, not \"" + mode + "\"");
    } else {
        PulldownFacts facts;
        // A file that cannot be read is the opening's to report.
        mode = ScanPulldown(file, &facts) && facts.IsFilm() ? "film" : "coded";
    }
    const ComBstr name = qetcli::MakeBstr("Pulldown");
    const ComBstr text = qetcli::MakeBstr(mode);
    if (!name.get() || !text.get()) return qetcli::UsageError("out of memory");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // The VARIANT only borrows the string that text holds, so text must outlive the call and the
    // VARIANT is not cleared here.
    value.bstrVal = text.get();
    const HRESULT hr = reader->SetAdditionalParam(name.get(), value);
    return FAILED(hr) ? qetcli::ReportFailure(hr, "the reader refused --pulldown " + mode) : qetcli::kExitOk;
}

std::string ReaderPulldown(Im2vFile3* reader) {
    const ComBstr name = qetcli::MakeBstr("Pulldown");
    VARIANT mode;
    VariantInit(&mode);
    if (FAILED(reader->GetAdditionalParam(name.get(), &mode)) || mode.vt != VT_BSTR || !mode.bstrVal) return {};
    // The string returned in the VARIANT is handed to a ComBstr, which holds it during the
    // conversion to UTF-8.
    const ComBstr owned = ComBstr::Attach(mode.bstrVal);
    return qetcli::Utf8(owned);
}

}  // namespace qetm2v
