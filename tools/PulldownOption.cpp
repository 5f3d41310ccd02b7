#include "tools/PulldownOption.h"

#include "hostkit/PulldownChoice.h"
#include "hostkit/ReaderParams.h"

namespace qetm2v {

int ApplyPulldownOption(Im2vFile3* reader, const qetcli::ParsedArgs& parsed, QETHostKit::CachedOpening& file) {
    auto it = parsed.options.find(kPulldownOption);
    std::string mode;
    if (it != parsed.options.end()) {
        mode = it->second;
        if (!QETHostKit::IsPulldownMode(mode))
            return qetcli::UsageError("--pulldown is coded, honour or film, not \"" + mode + "\"");
    } else {
        mode = file.DefaultPulldown();
    }
    const HRESULT hr = QETHostKit::SetTextParam(reader, qetparam::kPulldown.Wide(), mode);
    if (hr == E_OUTOFMEMORY) return qetcli::UsageError("out of memory");
    return FAILED(hr) ? qetcli::ReportFailure(hr, "the reader refused --pulldown " + mode) : qetcli::kExitOk;
}

std::string ReaderPulldown(Im2vFile3* reader) {
    std::string mode;
    QETHostKit::GetTextParam(reader, qetparam::kPulldown.Wide(), &mode);
    return mode;
}

}  // namespace qetm2v
