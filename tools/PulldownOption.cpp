#include "tools/PulldownOption.h"

namespace qetm2v {

int ApplyPulldownOption(Im2vFile3* reader, const qetcli::ParsedArgs& parsed) {
    auto it = parsed.options.find(kPulldownOption);
    if (it == parsed.options.end()) return qetcli::kExitOk;
    if (it->second != "coded" && it->second != "honour")
        return qetcli::UsageError("--pulldown is coded or honour, not \"" + it->second + "\"");
    qetcli::Bstr name("Pulldown");
    qetcli::Bstr text(it->second);
    if (!name.get() || !text.get()) return qetcli::UsageError("out of memory");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text.get();
    const HRESULT hr = reader->SetAdditionalParam(name.get(), value);
    return FAILED(hr) ? qetcli::ReportFailure(hr, "the reader refused --pulldown " + it->second) : qetcli::kExitOk;
}

}  // namespace qetm2v
