/*
 * Widens UTF-8 text to UTF-16 and copies it into a BSTR the caller must free; pText itself must
 * not be null.
 */
#include "reader/BstrText.h"

#include "platform/File.h"

namespace QETReader {

HRESULT TextToBstr(const std::string& text, BSTR* pText) {
    *pText = nullptr;
    if (text.empty()) return S_OK;
    const std::u16string wide = QETPlatform::Utf8ToUtf16(text);
    *pText = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
    return *pText ? S_OK : E_OUTOFMEMORY;
}

}  // namespace QETReader
