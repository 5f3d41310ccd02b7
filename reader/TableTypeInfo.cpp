/*
 * Describes the library's types to automation clients by translating the descriptor d_ and its
 * member rows into the structures of ITypeInfo. The attribute and function descriptions are
 * allocated per request, belong to the caller, and must come back through the matching Release
 * method. References between types are plain TypeId numbers, given out by GetRefTypeOfImplType and
 * resolved by GetRefTypeInfo. Name lookup and invocation pass the same rows to the shared dispatch
 * functions, so description and behaviour rest on one table.
 */
#include "reader/TableTypeInfo.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "reader/DispatchInvoke.h"
#include "reader/GuardedPlainMember.h"
#include "reader/TypeLibrary.h"

namespace QETReader {

namespace {

// One allocation per FUNCDESC; desc comes first so that ReleaseFuncDesc can
// find the block again.
struct FuncDescBlock {
    // A member with more parameters than this is refused by GetFuncDesc, so the limit must grow
    // along with the table.
    static constexpr std::size_t kMaxParams = 8;
    FUNCDESC desc;
    ELEMDESC params[kMaxParams];
    // pointees[k] holds the target type when params[k] is a pointer; In parameters leave theirs
    // unused.
    TYPEDESC pointees[kMaxParams];
};
// Standard layout guarantees that the block and its first member share an address, which the cast
// in ReleaseFuncDesc depends on.
static_assert(std::is_standard_layout_v<FuncDescBlock>);

BSTR MakeBstr(std::u16string_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Writes text (or null for none) to *out when out is given.
HRESULT GiveString(BSTR* out, std::u16string_view text, bool present) {
    if (!out) return S_OK;
    *out = nullptr;
    if (!present) return S_OK;
    *out = MakeBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CTableTypeInfo::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
        *ppv = static_cast<ITypeInfo*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Returns the first row with the id. Where a property's get and put share one, the callers here
// need only names, not the kind of access.
const MemberEntry* CTableTypeInfo::FindById(MEMBERID memid) const {
    for (const MemberEntry& e : d_.members)
        if (e.id == memid) return &e;
    return nullptr;
}

HRESULT CTableTypeInfo::GetTypeAttr(TYPEATTR** ppTypeAttr) {
    if (!ppTypeAttr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TYPEATTR{};
    *ppTypeAttr = a;
    if (!a) return E_OUTOFMEMORY;
    a->guid = d_.guid;
    a->lcid = 0;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->typekind = d_.kind;
    a->cFuncs = static_cast<WORD>(d_.members.size());
    a->cImplTypes = static_cast<WORD>(d_.implTypes.size());
    if (d_.kind == TKIND_DISPATCH) {
        // IUnknown and IDispatch, then the members' own slots.
        std::size_t slots = 7;
        // The highest slot decides, whatever the order of the rows. A last slot of 51 gives 52
        // slots, or 416 bytes with 8-byte pointers; without a function table it stays at 7 slots,
        // 56 bytes.
        if (d_.hasFunctionTable)
            for (const MemberEntry& e : d_.members) slots = std::max(slots, e.slot + 1);
        a->cbSizeVft = static_cast<WORD>(slots * sizeof(void*));
    }
    a->wTypeFlags = d_.flags;
    return S_OK;
}

HRESULT CTableTypeInfo::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
    if (!ppFuncDesc) return E_INVALIDARG;
    *ppFuncDesc = nullptr;
    if (index >= d_.members.size()) return TYPE_E_ELEMENTNOTFOUND;
    const MemberEntry& e = d_.members[index];
    // Checked before anything is allocated, since the loop below writes into arrays of fixed size.
    if (e.params.size() > FuncDescBlock::kMaxParams) return E_UNEXPECTED;
    auto* b = new (std::nothrow) FuncDescBlock{};
    if (!b) return E_OUTOFMEMORY;
    FUNCDESC& f = b->desc;
    f.memid = e.id;
    // Points into the same block, so a single delete later frees the parameters too.
    f.lprgelemdescParam = e.params.empty() ? nullptr : b->params;
    f.funckind = FUNC_DISPATCH;
    // A plain cast is enough because MemberKind takes its values from the DISPATCH_ flags, whose
    // bits match INVOKEKIND.
    f.invkind = static_cast<INVOKEKIND>(e.kind);
    f.callconv = CC_STDCALL;
    f.cParams = static_cast<SHORT>(e.params.size());
    f.cParamsOpt = 0;
    // A byte offset, not an index: slot 7 becomes 56 with 8-byte pointers.
    f.oVft = d_.hasFunctionTable ? static_cast<SHORT>(e.slot * sizeof(void*)) : 0;
    f.elemdescFunc.tdesc.vt = VT_HRESULT;
    for (std::size_t k = 0; k < e.params.size(); ++k) {
        const ParamInfo& p = e.params[k];
        ELEMDESC& el = b->params[k];
        if (p.direction == ParamDirection::In) {
            el.tdesc.vt = p.type;
            el.paramdesc.wParamFlags = PARAMFLAG_FIN;
            continue;
        }
        // Out and InOut rows store the type pointed at, so the pointer level is added here.
        b->pointees[k].vt = p.type;
        el.tdesc.vt = VT_PTR;
        el.tdesc.lptdesc = &b->pointees[k];
        // Only an Out parameter in last place is marked as the return value. For a member taking
        // (In, Out), k = 1 gives 2 == 2 and so FOUT with FRETVAL; a trailing InOut never gets that
        // mark.
        el.paramdesc.wParamFlags = p.direction == ParamDirection::InOut ? (PARAMFLAG_FIN | PARAMFLAG_FOUT)
                                   : k + 1 == e.params.size()           ? (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)
                                                                        : PARAMFLAG_FOUT;
    }
    *ppFuncDesc = &b->desc;
    return S_OK;
}

// Gives the member's name first, then its parameters in declaration order, cut off at cMaxNames.
// MEMBERID_NIL asks for the name of the type itself.
HRESULT CTableTypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
    return GuardedPlainMember([&]() -> HRESULT {
        if (!rgBstrNames || !pcNames) return E_INVALIDARG;
        *pcNames = 0;
        std::vector<std::u16string_view> names;
        if (memid == MEMBERID_NIL) {
            names.push_back(d_.name);
        } else {
            const MemberEntry* e = FindById(memid);
            if (!e) return TYPE_E_ELEMENTNOTFOUND;
            names.push_back(e->name);
            for (const ParamInfo& p : e->params) names.push_back(p.name);
        }
        UINT count = 0;
        for (; count < cMaxNames && count < names.size(); ++count) {
            rgBstrNames[count] = MakeBstr(names[count]);
            if (!rgBstrNames[count]) {
                // The strings made so far are taken back, and *pcNames still says 0, so the caller
                // has nothing to free.
                for (UINT i = 0; i < count; ++i) SysFreeString(rgBstrNames[i]);
                return E_OUTOFMEMORY;
            }
        }
        *pcNames = count;
        return S_OK;
    });
}

HRESULT CTableTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
    if (!pRefType) return E_INVALIDARG;
    if (index >= d_.implTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = static_cast<HREFTYPE>(d_.implTypes[index].type);
    return S_OK;
}

HRESULT CTableTypeInfo::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
    if (!pImplTypeFlags) return E_INVALIDARG;
    if (index >= d_.implTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = d_.implTypes[index].flags;
    return S_OK;
}

HRESULT CTableTypeInfo::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
    return GuardedPlainMember(
        [&]() -> HRESULT { return DispatchGetIDsOfNames(d_.members, rgszNames, cNames, pMemId); });
}

HRESULT CTableTypeInfo::Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                               VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    return GuardedPlainMember([&]() -> HRESULT {
        if (!pvInstance) return E_INVALIDARG;
        // A void pointer may only be cast back to the type it was made from. The caller must
        // therefore pass an Im2vFile3 pointer when instanceIsReader is set, and the conversion to
        // the template interface follows from there.
        IQETVideoFileTemplate* self =
            d_.instanceIsReader ? static_cast<Im2vFile3*>(pvInstance) : static_cast<IQETVideoFileTemplate*>(pvInstance);
        return DispatchInvoke(d_.members, self, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    });
}

HRESULT CTableTypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                         BSTR* pBstrHelpFile) {
    std::u16string_view name;
    std::u16string_view doc;
    if (memid == MEMBERID_NIL) {
        name = d_.name;
        doc = d_.doc;
    } else {
        const MemberEntry* e = FindById(memid);
        if (!e) return TYPE_E_ELEMENTNOTFOUND;
        // Rows carry no description, so doc stays empty and a member's doc string comes back as
        // null.
        name = e->name;
    }
    if (pdwHelpContext) *pdwHelpContext = 0;
    GiveString(pBstrHelpFile, {}, false);
    HRESULT hr = GiveString(pBstrName, name, true);
    if (SUCCEEDED(hr)) hr = GiveString(pBstrDocString, doc, !doc.empty());
    // When the doc string cannot be allocated, the name already made is withdrawn, so a failed
    // call leaves no string behind.
    if (FAILED(hr) && pBstrName) {
        SysFreeString(*pBstrName);
        *pBstrName = nullptr;
    }
    return hr;
}

HRESULT CTableTypeInfo::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    // The range test relies on Template being the lowest and Class the highest TypeId, with no
    // gaps between them.
    if (hRefType < static_cast<HREFTYPE>(TypeId::Template) || hRefType > static_cast<HREFTYPE>(TypeId::Class))
        return TYPE_E_ELEMENTNOTFOUND;
    *ppTInfo = TypeInfoOf(static_cast<TypeId>(hRefType));
    (*ppTInfo)->AddRef();
    return S_OK;
}

void CTableTypeInfo::ReleaseTypeAttr(TYPEATTR* pTypeAttr) { delete pTypeAttr; }

// The caller holds the address of desc, which is also that of the block; deleting it as a FUNCDESC
// would use the wrong type.
void CTableTypeInfo::ReleaseFuncDesc(FUNCDESC* pFuncDesc) { delete reinterpret_cast<FuncDescBlock*>(pFuncDesc); }

}  // namespace QETReader
