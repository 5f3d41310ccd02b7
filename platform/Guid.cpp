// Registry text form of identifiers, as the registration hive writes them.
#include <string>

#include "QETm2vFile3/ComBase.h"
#include "QETm2vFile3/TextForms.h"

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* lplpsz) {
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = nullptr;
    const std::string text = qettext::GuidText(clsid);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i <= text.size(); ++i) out[i] = static_cast<OLECHAR>(text.c_str()[i]);
    *lplpsz = out;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    // Only ASCII can spell an identifier; anything wider must not be narrowed
    // into a digit.  The text is read no further than the form's length.
    std::string narrow;
    for (std::size_t i = 0; lpsz[i] != 0; ++i) {
        if (lpsz[i] >= 0x80 || i == 38) return CO_E_CLASSSTRING;
        narrow += static_cast<char>(lpsz[i]);
    }
    CLSID id{};
    if (!qettext::ParseGuid(narrow, &id)) return CO_E_CLASSSTRING;
    *pclsid = id;
    return S_OK;
}
