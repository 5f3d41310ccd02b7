/*
 * Initialises, clears and copies VARIANTs, with the type tag deciding what is owned. Strings and
 * interface pointers held by value belong to the VARIANT: clearing frees or releases them, copying
 * duplicates or AddRefs them. References are copied as bare pointers and their targets are left
 * alone. A tag outside the supported set is refused before the payload is touched.
 */
#include "QETm2vFile3/ComInterfaces.h"

namespace {

bool IsPlainType(VARTYPE vt) {
    switch (vt) {
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UNKNOWN:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

bool IsValidType(VARTYPE vt) {
    if (vt == VT_EMPTY || vt == VT_NULL) return true;
    if (vt & VT_BYREF) {
        VARTYPE base = static_cast<VARTYPE>(vt & ~VT_BYREF);
        return base == VT_VARIANT || IsPlainType(base);
    }
    return IsPlainType(vt);
}

}  // namespace

void VariantInit(VARIANT* pvarg) {
    // The old payload is not released, so a VARIANT that owns something needs VariantClear
    // instead.
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    if (!IsValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
    switch (pvarg->vt) {
        case VT_BSTR:
            SysFreeString(pvarg->bstrVal);
            break;
        case VT_UNKNOWN:
            if (pvarg->punkVal) pvarg->punkVal->Release();
            break;
        case VT_DISPATCH:
            if (pvarg->pdispVal) pvarg->pdispVal->Release();
            break;
        default:
            break;  // values and references own nothing
    }
    pvarg->vt = VT_EMPTY;
    pvarg->llVal = 0;
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    if (!IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
    // The destination must already be initialised, since its tag is read here. If the string
    // allocation below fails, it stays VT_EMPTY.
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) return hr;
    VARIANT copy = *pvargSrc;
    switch (pvargSrc->vt) {
        case VT_BSTR:
            if (pvargSrc->bstrVal) {
                // Copying by length keeps NUL characters inside the string.
                copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
                if (!copy.bstrVal) return E_OUTOFMEMORY;
            }
            break;
        case VT_UNKNOWN:
            if (copy.punkVal) copy.punkVal->AddRef();
            break;
        case VT_DISPATCH:
            if (copy.pdispVal) copy.pdispVal->AddRef();
            break;
        default:
            break;
    }
    *pvargDest = copy;
    return S_OK;
}
