/*
 * Fetches the thread's COM error object and turns it into text, alone or behind the failure code.
 */
#include "hostkit/ErrorDescription.h"

#include <cstdio>

#include "QETm2vFile3.h"
#include "hostkit/BstrText.h"

namespace QETHostKit {

std::string TakeErrorDescription() {
    IErrorInfo* raw = nullptr;
    if (GetErrorInfo(0, &raw) != S_OK || !raw) return {};
    const ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    ComBstr description;
    if (FAILED(info->GetDescription(description.put()))) return {};
    return Utf8(description.get());
}

std::string TakeFailureText(long hr) {
    const std::string why = TakeErrorDescription();
    char code[16];
    // The cast cuts a 64-bit long to the 32 bits the format expects: -2147467259 prints as
    // 0x80004005.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return std::string(code) + (why.empty() ? "" : " " + why);
}

}  // namespace QETHostKit
