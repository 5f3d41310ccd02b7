// The reader's additional parameters (QETm2vFile3/Parameters.h) as a host
// sets and reads them, the text ones in UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "QETm2vFile3.h"

namespace QETHostKit {

// SetAdditionalParam with a VT_I4 or a VT_BSTR value; E_OUTOFMEMORY when a
// string cannot be made (the reader itself never answers that).
HRESULT SetIntegerParam(Im2vFile3* reader, std::u16string_view name, LONG value);
HRESULT SetTextParam(Im2vFile3* reader, std::u16string_view name, std::string_view utf8);
// The same with a string the host made (a large document it has let go of).
HRESULT SetBstrParam(Im2vFile3* reader, std::u16string_view name, BSTR text);

// GetAdditionalParam of an integer parameter; *value is 0 when the reader
// gives no integer.
HRESULT GetIntegerParam(Im2vFile3* reader, std::u16string_view name, LONG* value);

// GetAdditionalParam of a text parameter; *utf8 is "" when the reader gives
// no string.
HRESULT GetTextParam(Im2vFile3* reader, std::u16string_view name, std::string* utf8);

}  // namespace QETHostKit
