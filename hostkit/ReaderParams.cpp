/*
 * Carries parameter values to and from the reader in a VARIANT under a BSTR name. The setters all
 * end in SetParam; the getters ask the reader directly and copy a value out only when its type
 * fits.
 */
#include "hostkit/ReaderParams.h"

#include "hostkit/BstrText.h"

namespace QETHostKit {

namespace {

HRESULT SetParam(Im2vFile3* reader, std::u16string_view name, const VARIANT& value) {
    const ComBstr param(name);
    if (!param.get()) return E_OUTOFMEMORY;
    return reader->SetAdditionalParam(param.get(), value);
}

}  // namespace

HRESULT SetIntegerParam(Im2vFile3* reader, std::u16string_view name, LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return SetParam(reader, name, v);
}

HRESULT SetTextParam(Im2vFile3* reader, std::u16string_view name, std::string_view utf8) {
    const ComBstr text = MakeBstr(utf8);
    if (!text.get()) return E_OUTOFMEMORY;
    return SetBstrParam(reader, name, text.get());
}

HRESULT SetBstrParam(Im2vFile3* reader, std::u16string_view name, BSTR text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The VARIANT only borrows the string and is not cleared here, so text stays the caller's to
    // free.
    v.bstrVal = text;
    return SetParam(reader, name, v);
}

HRESULT GetIntegerParam(Im2vFile3* reader, std::u16string_view name, LONG* value) {
    *value = 0;
    const ComBstr param(name);
    if (!param.get()) return E_OUTOFMEMORY;
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = reader->GetAdditionalParam(param.get(), &v);
    // Another type leaves 0 with a success code, so the result alone does not prove an integer was
    // there.
    if (SUCCEEDED(hr) && v.vt == VT_I4) *value = v.lVal;
    VariantClear(&v);
    return hr;
}

HRESULT GetTextParam(Im2vFile3* reader, std::u16string_view name, std::string* utf8) {
    utf8->clear();
    const ComBstr param(name);
    if (!param.get()) return E_OUTOFMEMORY;
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = reader->GetAdditionalParam(param.get(), &value);
    if (SUCCEEDED(hr) && value.vt == VT_BSTR) *utf8 = Utf8(value.bstrVal);
    // Clearing frees the returned string, so it must come after the copy into *utf8.
    VariantClear(&value);
    return hr;
}

}  // namespace QETHostKit
