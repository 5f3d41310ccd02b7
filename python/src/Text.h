// Owned BSTRs made from the UTF-8 text Python hands us, and back.
#pragma once

#include <string>

#include "QETm2vFile3.h"
#include "QETm2vFile3/TextForms.h"

namespace qetpy {

// A BSTR holding the UTF-8 text.
inline ComBstr MakeBstr(const std::string& utf8) { return ComBstr(qettext::Utf8ToUtf16(utf8)); }

inline std::string Utf8(BSTR b) { return b ? qettext::Utf16ToUtf8(std::u16string(b, SysStringLen(b))) : std::string(); }

}  // namespace qetpy
