// Text handed to a host as a new BSTR: null for an empty text.
#pragma once

#include <string>

#include "QETm2vFile3/ComBase.h"

namespace QETReader {

// UTF-8 text into *pText (null when empty); E_OUTOFMEMORY when it cannot be made.
HRESULT TextToBstr(const std::string& text, BSTR* pText);

}  // namespace QETReader
