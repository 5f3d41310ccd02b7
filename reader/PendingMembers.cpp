// TEMPORARY: bodies for members whose real files are still being written, so
// that the library links.  Each group is replaced by the file named above it;
// whoever lands that file deletes exactly that group.
#include "reader/Cm2vFile3.h"

// ---- replaced by reader/AdditionalParams.cpp ------------------------------
HRESULT Cm2vFile3::SetAdditionalParam(BSTR, VARIANT) { return E_NOTIMPL; }
HRESULT Cm2vFile3::GetAdditionalParam(BSTR, VARIANT*) { return E_NOTIMPL; }
