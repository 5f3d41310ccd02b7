// Basic COM-style types for hosts and for the library itself: result codes,
// identifiers, length-prefixed UTF-16 strings, variants and the automation
// structures used by IDispatch.  The names follow the Windows SDK so that host
// code ported from Windows keeps its shape.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(QET_BUILDING_LIBRARY)
// Exports carry C names and default visibility, so ServerSymbol in HostCreate.h can find them by
// plain name even in a build that hides other symbols.
#define QET_API extern "C" __attribute__((visibility("default")))
#else
#define QET_API extern "C"
#endif

#define STDMETHODCALLTYPE

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using BOOL = std::int32_t;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// All 16 bits are set, so ~VARIANT_TRUE is VARIANT_FALSE. Test a value against VARIANT_FALSE,
// since comparing it with 1 fails for VARIANT_TRUE.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// ---- result codes ---------------------------------------------------------
constexpr HRESULT MakeHResult(std::uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
// A success code: SUCCEEDED(S_FALSE) is true, so a caller that must tell it from S_OK compares the
// value itself.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151u);
constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202u);
constexpr HRESULT CONNECT_E_NOCONNECTIONPOINT = MakeHResult(0x80040200u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000Bu);
constexpr HRESULT DISP_E_UNKNOWNLCID = MakeHResult(0x8002000Cu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000Fu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802Bu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHResult(0x8002801Du);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---- identifiers ----------------------------------------------------------
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL

// ---- variants -------------------------------------------------------------
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    // The numbers are fixed by automation, so they must not be renumbered to close gaps; 6 and 7
    // are VT_CY and VT_DATE, which are not declared here.
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    // A flag added to a base type: VT_BYREF | VT_I4 is 0x4003, and the value is then read through
    // plVal instead of lVal. Mask the flag off to get the base type.
    VT_BYREF = 0x4000,
};

// Declared ahead because VARIANT needs pointers to them; ComInterfaces.h defines them and includes
// this header, so including it here would be circular.
struct IUnknown;
struct IDispatch;

// vt says which union member is valid; reading another one reinterprets the same bytes. Four
// 16-bit words put the union at offset 8, and its widest members take 8 bytes, so the whole is 16
// bytes.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE bVal;
        char cVal;
        SHORT iVal;
        USHORT uiVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        // Owned by the variant, like the references in punkVal and pdispVal: VariantClear frees or
        // releases them. With VT_BYREF the pointed-to storage stays with its owner.
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

// ---- automation call structures ------------------------------------------
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
// Names the new value in a property put: rgdispidNamedArgs[0] holds this id and rgvarg[0] the
// value.
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// For f(a, b, c) rgvarg[0] is c and rgvarg[2] is a, so positional parameter i is at rgvarg[cArgs -
// 1 - i]. Named arguments come first in rgvarg, and cArgs counts them too.
struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled by Invoke when it returns DISP_E_EXCEPTION. The caller then owns the three strings and
// frees them with SysFreeString; the error is in wCode or scode, the other being zero.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    HRESULT scode;
};

// ---- platform functions (exported by the library) -------------------------
// BSTR: a UTF-16 string preceded by its byte length and followed by a NUL.
QET_API BSTR SysAllocString(const OLECHAR* psz);
// ui counts UTF-16 units, not bytes, and copying does not stop at a NUL; ComBstr relies on this to
// keep embedded NULs.
QET_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
QET_API UINT SysStringLen(BSTR bstr);
QET_API UINT SysStringByteLen(BSTR bstr);
// Must accept null: ComBstr passes its pointer here even when it holds no string.
QET_API void SysFreeString(BSTR bstr);

// Sets vt to VT_EMPTY without looking at the old content. It has to run before VariantClear or
// VariantCopy gets a fresh variant as target, since both release what vt claims is held.
QET_API void VariantInit(VARIANT* pvarg);
QET_API HRESULT VariantClear(VARIANT* pvarg);
QET_API HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
// Coerces pvarSrc (by-reference values included) into type vt, as automation
// converts arguments: numbers round half to even, numeric strings parse, a
// value out of range gives DISP_E_OVERFLOW, anything else DISP_E_TYPEMISMATCH.
// pvargDest may be pvarSrc.
constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
constexpr USHORT VARIANT_ALPHABOOL = 0x2;  // booleans become "True" / "False", not "-1" / "0"
QET_API HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);

// Frees memory from CoTaskMemAlloc, which includes the strings from StringFromCLSID and
// ProgIDFromCLSID. A BSTR goes to SysFreeString instead, as its pointer lies past the length
// prefix.
QET_API void CoTaskMemFree(void* pv);
QET_API void* CoTaskMemAlloc(std::size_t cb);

struct IErrorInfo;
struct ICreateErrorInfo;
// Per-thread error object.  GetErrorInfo hands the object over and clears it.
QET_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
QET_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Returns S_FALSE with a null pointer when the thread has no error object, so SUCCEEDED alone does
// not prove there is one to read.
QET_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// Text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case hex).
QET_API HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* lplpsz);
QET_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
// Resolved through the per-user registration hive; fails when not registered.
QET_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
QET_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
