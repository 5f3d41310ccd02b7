// An ITypeInfo that describes one interface or class from a member table.
// The objects live for the library's life (like the class factory), so their
// reference count is informational.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "QETm2vFile3/TypeInfo.h"
#include "reader/MemberTable.h"

namespace QETReader {

// The types of the library; a type's HREFTYPE is its value.
enum class TypeId : HREFTYPE { Template = 1, Reader = 2, Events = 3, Class = 4 };

struct ImplTypeRef {
    TypeId type;
    INT flags;  // IMPLTYPEFLAG_
};

struct TypeDescription {
    GUID guid;
    std::u16string_view name;
    std::u16string_view doc;  // empty: no help string
    TYPEKIND kind;
    WORD flags;                            // TYPEFLAG_
    std::span<const MemberEntry> members;  // every member a dispatch caller sees
    std::vector<ImplTypeRef> implTypes;    // base interface, or a class's interfaces
    bool hasFunctionTable;                 // dual interface: members have slots
    bool instanceIsReader;                 // Invoke's pvInstance is an Im2vFile3*, else an IQETVideoFileTemplate*
};

class CTableTypeInfo final : public ITypeInfo {
public:
    explicit CTableTypeInfo(TypeDescription description) : d_(std::move(description)) {}

    const TypeDescription& Description() const { return d_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override;
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
    HRESULT STDMETHODCALLTYPE Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                               DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override;
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) override;

private:
    const MemberEntry* FindById(MEMBERID memid) const;

    TypeDescription d_;
};

}  // namespace QETReader
