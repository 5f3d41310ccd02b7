// TEMPORARY: bodies for members whose real files are still being written, so
// that the library links.  Each group is replaced by the file named above it;
// whoever lands that file deletes exactly that group.
#include "reader/Cm2vFile3.h"

// ---- replaced by reader/OpenFile.cpp --------------------------------------
HRESULT Cm2vFile3::OpenFile(BSTR) { return E_NOTIMPL; }
HRESULT Cm2vFile3::OpenFileLocked(BSTR) { return E_NOTIMPL; }
HRESULT Cm2vFile3::OpenDeliveryChain(const std::u16string&) { return E_NOTIMPL; }

// ---- replaced by reader/DeliveryMembers.cpp -------------------------------
HRESULT Cm2vFile3::ReadVideo(IUnknown**) { return E_NOTIMPL; }
HRESULT Cm2vFile3::Seek(DOUBLE) { return E_NOTIMPL; }
HRESULT Cm2vFile3::SkipVideo(DOUBLE) { return E_NOTIMPL; }
HRESULT Cm2vFile3::get_videoFormat(IUnknown**) { return E_NOTIMPL; }
HRESULT Cm2vFile3::put_videoFormat(IUnknown*) { return E_NOTIMPL; }
HRESULT Cm2vFile3::get_availableVideoFormat(LONG, IUnknown**) { return E_NOTIMPL; }
LONG Cm2vFile3::PullSample() { return E_NOTIMPL; }
LONG Cm2vFile3::PrimeAfterSeek() { return E_NOTIMPL; }

// ---- replaced by reader/AdditionalParams.cpp ------------------------------
HRESULT Cm2vFile3::SetAdditionalParam(BSTR, VARIANT) { return E_NOTIMPL; }
HRESULT Cm2vFile3::GetAdditionalParam(BSTR, VARIANT*) { return E_NOTIMPL; }

// ---- replaced by reader/DispatchMembers.cpp -------------------------------
HRESULT Cm2vFile3::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT Cm2vFile3::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT Cm2vFile3::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT Cm2vFile3::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return E_NOTIMPL; }
HRESULT Cm2vFile3::GetClassInfo(ITypeInfo**) { return E_NOTIMPL; }
HRESULT Cm2vFile3::GetGUID(DWORD, GUID*) { return E_NOTIMPL; }

// ---- replaced by reader/IndexInspect.cpp ----------------------------------
HRESULT Cm2vFile3::get_IndexSource(LONG*) { return E_NOTIMPL; }
HRESULT Cm2vFile3::get_TimeBase(DOUBLE*) { return E_NOTIMPL; }
HRESULT Cm2vFile3::get_EntryCount(LONG*) { return E_NOTIMPL; }
HRESULT Cm2vFile3::GetEntry(LONG, LONGLONG*, DOUBLE*) { return E_NOTIMPL; }
HRESULT Cm2vFile3::get_SeekTableLength(LONG*) { return E_NOTIMPL; }
HRESULT Cm2vFile3::GetSeekTableEntry(LONG, LONGLONG*) { return E_NOTIMPL; }

// ---- replaced by the registration hive's platform file (ProgIDFromCLSID) --
HRESULT ProgIDFromCLSID(REFCLSID, LPOLESTR* lplpszProgID) {
    if (lplpszProgID) *lplpszProgID = nullptr;
    return E_NOTIMPL;
}
HRESULT CLSIDFromProgID(LPCOLESTR, CLSID*) { return E_NOTIMPL; }
