#include "hostkit/BstrText.h"

#include "QETm2vFile3/TextForms.h"

namespace QETHostKit {

ComBstr MakeBstr(std::string_view utf8) { return ComBstr(qettext::Utf8ToUtf16(utf8)); }

std::string Utf8(BSTR b) { return b ? qettext::Utf16ToUtf8(std::u16string_view(b, SysStringLen(b))) : std::string(); }

}  // namespace QETHostKit
