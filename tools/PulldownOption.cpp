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
    qetcli::Bstr name("Pulldown");
    qetcli::Bstr text(mode);
    if (!name.get() || !text.get()) return qetcli::UsageError("out of memory");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text.get();
    const HRESULT hr = reader->SetAdditionalParam(name.get(), value);
    return FAILED(hr) ? qetcli::ReportFailure(hr, "the reader refused --pulldown " + mode) : qetcli::kExitOk;
}

std::string ReaderPulldown(Im2vFile3* reader) {
    qetcli::Bstr name("Pulldown");
    VARIANT mode;
    VariantInit(&mode);
    if (FAILED(reader->GetAdditionalParam(name.get(), &mode)) || mode.vt != VT_BSTR || !mode.bstrVal) return {};
    qetcli::Bstr owned;
    *owned.put() = mode.bstrVal;
    return owned.Utf8();
}

}  // namespace qetm2v
