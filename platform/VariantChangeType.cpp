// Automation's coercion of one VARIANT into another type.  Every source is
// first read into a plain scalar (following one level of reference), then
// written as the target type, so each pair of types has one rule.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "QETm2vFile3/ComInterfaces.h"

namespace {

// The kind says which field of Scalar holds the value: i for Signed, u for Unsigned, d for Real, b
// for Bool, s with length for String, object for Object. Empty and Null carry none.
enum class Kind { Empty, Null, Signed, Unsigned, Real, Bool, String, Object };

// Borrows from the source VARIANT: s and object are neither copied nor AddRef'd. A Scalar is
// therefore valid only until the source is changed or cleared, which is why VariantChangeType
// finishes the conversion before it clears the destination.
struct Scalar {
    Kind kind = Kind::Empty;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0.0;
    bool single = false;  // the real came from a VT_R4, so it prints with 7 digits
    bool b = false;
    const OLECHAR* s = nullptr;
    UINT length = 0;
    IUnknown* object = nullptr;
};

// Picks the address to read from: the variable a reference points at, or the member inside the
// VARIANT. The type of inPlace also decides how the referenced memory is read, so each case must
// pass the member that matches its tag.
template <class T>
const T* Ref(const VARIANT& v, bool byRef, const T& inPlace) {
    return byRef ? static_cast<const T*>(v.byref) : &inPlace;
}

// Writes out only on success. depth counts the VARIANT references already followed.
HRESULT ReadScalar(const VARIANT& v, Scalar* out, int depth = 0) {
    const bool byRef = (v.vt & VT_BYREF) != 0;
    const VARTYPE base = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
    // Checked once here, because the cases below dereference byref without looking.
    if (byRef && !v.byref) return E_INVALIDARG;
    Scalar s;
    switch (base) {
        case VT_EMPTY:
        case VT_NULL:
            if (byRef) return DISP_E_BADVARTYPE;
            s.kind = base == VT_EMPTY ? Kind::Empty : Kind::Null;
            break;
        case VT_I1:
            s.kind = Kind::Signed;
            s.i = *Ref(v, byRef, v.cVal);
            break;
        case VT_I2:
            s.kind = Kind::Signed;
            s.i = *Ref(v, byRef, v.iVal);
            break;
        case VT_I4:
            s.kind = Kind::Signed;
            s.i = *Ref(v, byRef, v.lVal);
            break;
        case VT_INT:
            s.kind = Kind::Signed;
            s.i = *Ref(v, byRef, v.intVal);
            break;
        case VT_I8:
            s.kind = Kind::Signed;
            s.i = *Ref(v, byRef, v.llVal);
            break;
        case VT_UI1:
            s.kind = Kind::Unsigned;
            s.u = *Ref(v, byRef, v.bVal);
            break;
        case VT_UI2:
            s.kind = Kind::Unsigned;
            s.u = *Ref(v, byRef, v.uiVal);
            break;
        case VT_UI4:
            s.kind = Kind::Unsigned;
            s.u = *Ref(v, byRef, v.ulVal);
            break;
        case VT_UINT:
            s.kind = Kind::Unsigned;
            s.u = *Ref(v, byRef, v.uintVal);
            break;
        case VT_UI8:
            s.kind = Kind::Unsigned;
            s.u = *Ref(v, byRef, v.ullVal);
            break;
        case VT_R4:
            s.kind = Kind::Real;
            s.d = *Ref(v, byRef, v.fltVal);
            s.single = true;
            break;
        case VT_R8:
            s.kind = Kind::Real;
            s.d = *Ref(v, byRef, v.dblVal);
            break;
        case VT_BOOL:
            s.kind = Kind::Bool;
            // Any non-zero value counts as true, not only VARIANT_TRUE.
            s.b = *Ref(v, byRef, v.boolVal) != 0;
            break;
        case VT_BSTR:
            s.kind = Kind::String;
            s.s = *Ref(v, byRef, v.bstrVal);
            s.length = SysStringLen(const_cast<BSTR>(s.s));
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            s.kind = Kind::Object;
            // IDispatch derives from IUnknown, so both tags are read as IUnknown pointers; Convert
            // asks the object for the interface wanted.
            s.object = byRef ? *static_cast<IUnknown* const*>(v.byref) : v.punkVal;
            break;
        case VT_VARIANT:
            // One VARIANT reference is followed and no more. The inner VARIANT may still be a
            // reference to a plain value, such as VT_BYREF | VT_I4, but a second VT_BYREF |
            // VT_VARIANT fails at depth 1.
            if (!byRef || depth > 0) return DISP_E_BADVARTYPE;
            return ReadScalar(*v.pvarVal, out, depth + 1);
        default:
            return DISP_E_BADVARTYPE;
    }
    *out = s;
    return S_OK;
}

bool IsSpace(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

std::u16string_view Trim(std::u16string_view t) {
    while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    return t;
}

// Only a is folded, and only its ASCII letters, so b must be given in lower case.
bool EqualsNoCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        OLECHAR c = a[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<OLECHAR>(c - u'A' + u'a');
        if (c != static_cast<unsigned char>(b[i])) return false;
    }
    return true;
}

// A number written in the locale-neutral way: decimal with optional fraction
// and exponent, or &H hex / &O octal (32-bit, as the automation literals).
bool ParseNumber(std::u16string_view text, double* value) {
    std::u16string_view t = Trim(text);
    if (t.empty()) return false;
    // A bare "&H" is too short for this branch and fails as a decimal. A sign in front, as in
    // "-&H10", fails too.
    if (t.size() > 2 && t[0] == u'&' && (t[1] == u'H' || t[1] == u'h' || t[1] == u'O' || t[1] == u'o')) {
        const unsigned radix = (t[1] == u'H' || t[1] == u'h') ? 16 : 8;
        std::uint64_t v = 0;
        for (OLECHAR c : t.substr(2)) {
            unsigned digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return false;
            if (digit >= radix) return false;
            v = v * radix + digit;
            // Checking after each digit keeps v within 32 bits, so the next multiplication cannot
            // overflow 64. The result is then reinterpreted as signed: "&HFFFFFFFF" gives -1,
            // while "&HFFFF" gives 65535.
            if (v > 0xFFFFFFFFull) return false;
        }
        *value = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
        return true;
    }
    std::string narrow;
    narrow.reserve(t.size());
    for (OLECHAR c : t) {
        // Must come before the narrowing cast, which would otherwise turn U+0131 into 0x31, the
        // digit 1.
        if (c > 0x7F) return false;
        narrow.push_back(static_cast<char>(c));
    }
    // The syntax is checked by hand first because from_chars would also take "inf" and "nan", and
    // would stop quietly at trailing characters.
    std::size_t at = 0;
    if (narrow[at] == '+' || narrow[at] == '-') ++at;
    std::size_t digits = 0;
    while (at < narrow.size() && narrow[at] >= '0' && narrow[at] <= '9') ++at, ++digits;
    if (at < narrow.size() && narrow[at] == '.') {
        ++at;
        while (at < narrow.size() && narrow[at] >= '0' && narrow[at] <= '9') ++at, ++digits;
    }
    // digits counts both sides of the point, so "5." and ".5" pass and "." does not.
    if (digits == 0) return false;
    if (at < narrow.size() && (narrow[at] == 'e' || narrow[at] == 'E')) {
        ++at;
        if (at < narrow.size() && (narrow[at] == '+' || narrow[at] == '-')) ++at;
        std::size_t expDigits = 0;
        while (at < narrow.size() && narrow[at] >= '0' && narrow[at] <= '9') ++at, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (at != narrow.size()) return false;
    // from_chars accepts a leading minus but not a plus, so the plus is skipped.
    const char* first = narrow.data() + (narrow[0] == '+' ? 1 : 0);
    double v = 0.0;
    auto [end, ec] = std::from_chars(first, narrow.data() + narrow.size(), v);
    if (ec == std::errc::result_out_of_range) {
        *value = (narrow[0] == '-' ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();
        return true;
    }
    if (ec != std::errc() || end != narrow.data() + narrow.size()) return false;
    *value = v;
    return true;
}

// Empty counts as 0 and true as -1; Null and objects have no numeric value. 64-bit integers above
// 2^53 may be rounded: 9007199254740993 becomes 9007199254740992. ToSigned and ToUnsigned
// therefore handle integer sources themselves and come here only for other kinds.
HRESULT ToDouble(const Scalar& s, double* out) {
    switch (s.kind) {
        case Kind::Empty:
            *out = 0.0;
            return S_OK;
        case Kind::Signed:
            *out = static_cast<double>(s.i);
            return S_OK;
        case Kind::Unsigned:
            *out = static_cast<double>(s.u);
            return S_OK;
        case Kind::Real:
            *out = s.d;
            return S_OK;
        case Kind::Bool:
            *out = s.b ? -1.0 : 0.0;
            return S_OK;
        case Kind::String:
            return ParseNumber(std::u16string_view(s.s ? s.s : u"", s.length), out) ? S_OK : DISP_E_TYPEMISMATCH;
        case Kind::Null:
        case Kind::Object:
            break;
    }
    return DISP_E_TYPEMISMATCH;
}

// Integers of the signed target range [lo, hi].
HRESULT ToSigned(const Scalar& s, std::int64_t lo, std::int64_t hi, std::int64_t* out) {
    std::int64_t v = 0;
    if (s.kind == Kind::Signed) {
        v = s.i;
    } else if (s.kind == Kind::Unsigned) {
        // Compared as unsigned before the cast, since a value above INT64_MAX would turn negative
        // and could slip under hi.
        if (s.u > static_cast<std::uint64_t>(hi)) return DISP_E_OVERFLOW;
        v = static_cast<std::int64_t>(s.u);
    } else {
        double d = 0.0;
        HRESULT hr = ToDouble(s, &d);
        if (FAILED(hr)) return hr;
        d = std::nearbyint(d);  // half to even in the default rounding mode
        // The negated tests also refuse NaN, which fails every comparison. The upper bound is
        // exclusive because INT64_MAX has no exact double: it becomes 2^63, adding 1.0 changes
        // nothing, and 2^63 itself is refused before the cast could go out of range.
        if (!(d >= static_cast<double>(lo)) || !(d < static_cast<double>(hi) + 1.0)) return DISP_E_OVERFLOW;
        v = static_cast<std::int64_t>(d);
    }
    if (v < lo || v > hi) return DISP_E_OVERFLOW;
    *out = v;
    return S_OK;
}

// hi is both the limit and the value of true, so it must be the target's all-ones maximum: true
// becomes 255 for VT_UI1 and 65535 for VT_UI2.
HRESULT ToUnsigned(const Scalar& s, std::uint64_t hi, std::uint64_t* out) {
    std::uint64_t v = 0;
    if (s.kind == Kind::Unsigned) {
        v = s.u;
    } else if (s.kind == Kind::Signed) {
        if (s.i < 0) return DISP_E_OVERFLOW;
        v = static_cast<std::uint64_t>(s.i);
    } else if (s.kind == Kind::Bool) {
        v = s.b ? hi : 0;  // true is all bits set, as the 16-bit -1 widened
    } else {
        double d = 0.0;
        HRESULT hr = ToDouble(s, &d);
        if (FAILED(hr)) return hr;
        d = std::nearbyint(d);
        // The test follows the rounding, so -0.5 becomes negative zero and passes as 0, while -0.6
        // becomes -1 and overflows.
        if (!(d >= 0.0) || !(d < static_cast<double>(hi) + 1.0)) return DISP_E_OVERFLOW;
        v = static_cast<std::uint64_t>(d);
    }
    if (v > hi) return DISP_E_OVERFLOW;
    *out = v;
    return S_OK;
}

HRESULT ToBool(const Scalar& s, bool* out) {
    if (s.kind == Kind::Bool) {
        *out = s.b;
        return S_OK;
    }
    if (s.kind == Kind::String) {
        std::u16string_view t = Trim(std::u16string_view(s.s ? s.s : u"", s.length));
        if (EqualsNoCase(t, "true")) {
            *out = true;
            return S_OK;
        }
        if (EqualsNoCase(t, "false")) {
            *out = false;
            return S_OK;
        }
    }
    if (s.kind == Kind::Signed) {
        *out = s.i != 0;
        return S_OK;
    }
    if (s.kind == Kind::Unsigned) {
        *out = s.u != 0;
        return S_OK;
    }
    double d = 0.0;
    HRESULT hr = ToDouble(s, &d);
    if (FAILED(hr)) return hr;
    *out = d != 0.0;
    return S_OK;
}

// Widens byte by byte, which is right only for ASCII text such as ToBstr formats. The caller owns
// the returned string.
BSTR AsciiBstr(const char* text) {
    std::u16string wide;
    for (const char* p = text; *p; ++p) wide.push_back(static_cast<OLECHAR>(*p));
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

HRESULT ToBstr(const Scalar& s, USHORT flags, BSTR* out) {
    char text[64];
    switch (s.kind) {
        case Kind::Empty:
            // Empty becomes an allocated string of length zero, not a null pointer.
            text[0] = 0;
            break;
        case Kind::Signed:
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(s.i));
            break;
        case Kind::Unsigned:
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(s.u));
            break;
        case Kind::Real:
            // Seven digits hide the error of widening a float: 0.1f prints as 0.1, where fifteen
            // digits would give 0.100000001490116.
            std::snprintf(text, sizeof text, s.single ? "%.7G" : "%.15G", s.d);
            break;
        case Kind::Bool:
            std::snprintf(text, sizeof text, "%s",
                          (flags & VARIANT_ALPHABOOL) ? (s.b ? "True" : "False") : (s.b ? "-1" : "0"));
            break;
        case Kind::String:
            *out = SysAllocStringLen(s.s, s.length);
            return *out ? S_OK : E_OUTOFMEMORY;
        case Kind::Null:
        case Kind::Object:
            return DISP_E_TYPEMISMATCH;
    }
    *out = AsciiBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// r keeps the tag VT_EMPTY until the conversion has succeeded, so whatever a failed case wrote
// into the payload is ignored and the caller has nothing to release.
HRESULT Convert(const Scalar& s, USHORT flags, VARTYPE vt, VARIANT* r) {
    VariantInit(r);
    std::int64_t i = 0;
    std::uint64_t u = 0;
    HRESULT hr = S_OK;
    switch (vt) {
        // VT_EMPTY and VT_NULL as targets accept every source that ReadScalar could read, and drop
        // its value.
        case VT_EMPTY:
            return S_OK;
        case VT_NULL:
            r->vt = VT_NULL;
            return S_OK;
        case VT_I1:
            hr = ToSigned(s, INT8_MIN, INT8_MAX, &i);
            r->cVal = static_cast<char>(i);
            break;
        case VT_I2:
            hr = ToSigned(s, INT16_MIN, INT16_MAX, &i);
            r->iVal = static_cast<SHORT>(i);
            break;
        case VT_I4:
            hr = ToSigned(s, INT32_MIN, INT32_MAX, &i);
            r->lVal = static_cast<LONG>(i);
            break;
        case VT_INT:
            hr = ToSigned(s, INT32_MIN, INT32_MAX, &i);
            r->intVal = static_cast<INT>(i);
            break;
        case VT_I8:
            hr = ToSigned(s, INT64_MIN, INT64_MAX, &i);
            r->llVal = i;
            break;
        case VT_UI1:
            hr = ToUnsigned(s, UINT8_MAX, &u);
            r->bVal = static_cast<BYTE>(u);
            break;
        case VT_UI2:
            hr = ToUnsigned(s, UINT16_MAX, &u);
            r->uiVal = static_cast<USHORT>(u);
            break;
        case VT_UI4:
            hr = ToUnsigned(s, UINT32_MAX, &u);
            r->ulVal = static_cast<ULONG>(u);
            break;
        case VT_UINT:
            hr = ToUnsigned(s, UINT32_MAX, &u);
            r->uintVal = static_cast<UINT>(u);
            break;
        case VT_UI8:
            hr = ToUnsigned(s, UINT64_MAX, &u);
            r->ullVal = u;
            break;
        case VT_R8:
            hr = ToDouble(s, &r->dblVal);
            break;
        case VT_R4: {
            double d = 0.0;
            hr = ToDouble(s, &d);
            // Only finite values can overflow: 1E39 is refused, while an infinity or NaN in the
            // source passes through as such.
            if (SUCCEEDED(hr) && std::isfinite(d) && std::fabs(d) > FLT_MAX) hr = DISP_E_OVERFLOW;
            r->fltVal = static_cast<FLOAT>(d);
            break;
        }
        case VT_BOOL: {
            bool b = false;
            hr = ToBool(s, &b);
            r->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        case VT_BSTR:
            hr = ToBstr(s, flags, &r->bstrVal);
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            // Objects convert only to object types; no default property is fetched to make a
            // number or text of them.
            if (s.kind != Kind::Object) return DISP_E_TYPEMISMATCH;
            void* object = nullptr;
            if (s.object) {
                // QueryInterface adds the reference that the result will own. Its failure codes
                // are all reported as a type mismatch, and a null object converts to a null
                // pointer with success.
                hr = s.object->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &object);
                if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
            }
            r->punkVal = static_cast<IUnknown*>(object);
            break;
        }
        default:
            return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) return hr;
    r->vt = vt;
    return S_OK;
}

}  // namespace

// Builds the complete result in a local VARIANT and only then replaces the destination, so a
// failed conversion leaves the destination as it was and source and destination may be the same
// object.
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt) {
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    // A reference as target would need storage to point at, and there is none to give it.
    if (vt & VT_BYREF) return DISP_E_BADVARTYPE;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr;
    // Equal types are copied without going through Scalar. This is also the only way VT_ERROR gets
    // through, as ReadScalar has no case for it.
    if (pvarSrc->vt == vt) {
        hr = VariantCopy(&result, pvarSrc);
    } else {
        Scalar s;
        hr = ReadScalar(*pvarSrc, &s);
        if (SUCCEEDED(hr)) hr = Convert(s, wFlags, vt, &result);
    }
    if (FAILED(hr)) return hr;
    // Read before clearing: the destination may be the source.
    hr = VariantClear(pvargDest);
    // The destination held a tag that VariantClear refuses. The finished result may own a string
    // or a reference, so it is released here.
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}
