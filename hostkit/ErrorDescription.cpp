#include "hostkit/ErrorDescription.h"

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

}  // namespace QETHostKit
