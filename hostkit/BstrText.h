// Owned BSTRs made from a host's UTF-8 text, and the text of a BSTR.
#pragma once

#include <string>
#include <string_view>

#include "QETm2vFile3/ComBstr.h"

namespace QETHostKit {

// Null only when the string cannot be allocated.
ComBstr MakeBstr(std::string_view utf8);

// The whole string (NULs included); "" for a null one.
std::string Utf8(BSTR b);

}  // namespace QETHostKit
