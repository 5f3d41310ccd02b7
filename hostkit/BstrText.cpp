#include "hostkit/BstrText.h"

#include "QETm2vFile3/TextForms.h"

namespace QETHostKit {

ComBstr MakeBstr(std::string_view utf8) {
    // Straight into the string: a settings document is held once, not twice.
    const std::size_t n = qettext::Utf16Length(utf8);
    if (n > 0xFFFFFFFFu / sizeof(OLECHAR) - 1) return ComBstr();
    ComBstr text = ComBstr::Attach(SysAllocStringLen(nullptr, static_cast<UINT>(n)));
    if (text.get()) qettext::Utf8ToUtf16(utf8, text.get());
    return text;
}

std::string Utf8(BSTR b) { return b ? qettext::Utf16ToUtf8(std::u16string_view(b, SysStringLen(b))) : std::string(); }

}  // namespace QETHostKit
