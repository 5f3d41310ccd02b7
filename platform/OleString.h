// Wide strings handed in by hosts.
#pragma once

#include <string>
#include <string_view>

#include "QETm2vFile3/ComBase.h"

namespace QETPlatform {

// The text up to the first NUL, as the Windows file functions read a name:
// a null BSTR is the empty string, and a plain wide string passed where a
// BSTR is expected (common in ported host code) still works.  The one reading
// of a host's string argument: file names (OpenFile, Is_m2vFile) and the
// settings document alike; the length prefix is never consulted.
inline std::u16string FromOleString(const OLECHAR* s) { return s ? std::u16string(s) : std::u16string(); }
// The same text without a copy, for as long as the string lives.
inline std::u16string_view FromOleStringView(const OLECHAR* s) {
    return s ? std::u16string_view(s) : std::u16string_view();
}

}  // namespace QETPlatform
