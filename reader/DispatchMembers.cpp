// The reader's IDispatch and IProvideClassInfo2, served from the member table
// and the type library.  Like the other COM plumbing they take no object
// lock (each member that Invoke reaches takes it itself) and answer a failure
// to allocate with the plain E_OUTOFMEMORY.
#include "reader/Cm2vFile3.h"
#include "reader/DispatchInvoke.h"
#include "reader/GuardedPlainMember.h"
#include "reader/TypeLibrary.h"

namespace QETReader {

using QETReader::TypeId;
using QETReader::TypeInfoOf;

HRESULT Cm2vFile3::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
}

HRESULT Cm2vFile3::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) {
    return GuardedPlainMember([&]() -> HRESULT {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        if (iTInfo != 0) return DISP_E_BADINDEX;
        *ppTInfo = TypeInfoOf(TypeId::Reader);
        (*ppTInfo)->AddRef();
        return S_OK;
    });
}

HRESULT Cm2vFile3::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
    return GuardedPlainMember([&]() -> HRESULT {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return QETReader::DispatchGetIDsOfNames(QETReader::ReaderMembers(), rgszNames, cNames, rgDispId);
    });
}

HRESULT Cm2vFile3::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                          VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    return GuardedPlainMember([&]() -> HRESULT {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return QETReader::DispatchInvoke(QETReader::ReaderMembers(), static_cast<Im2vFile3*>(this), dispIdMember,
                                         wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    });
}

HRESULT Cm2vFile3::GetClassInfo(ITypeInfo** ppTI) {
    return GuardedPlainMember([&]() -> HRESULT {
        if (!ppTI) return E_POINTER;
        *ppTI = TypeInfoOf(TypeId::Class);
        (*ppTI)->AddRef();
        return S_OK;
    });
}

HRESULT Cm2vFile3::GetGUID(DWORD dwGuidKind, GUID* pGUID) {
    if (!pGUID) return E_POINTER;
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *pGUID = GUID_NULL;
        return E_INVALIDARG;
    }
    *pGUID = DIID__Im2vFile3Events;
    return S_OK;
}

}  // namespace QETReader
