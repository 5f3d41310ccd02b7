/*
 * Turns late-bound calls into calls through a member table. DispatchInvoke finds the entry for the
 * id and flags, ties each argument to a parameter slot, then fills a CallFrame with one VARIANT
 * pointer per parameter and passes that array to entry->call. In parameters reach the member as
 * values in the frame; out parameters point at the caller's storage or at the frame's result,
 * which is moved out after a success. DispatchGetIDsOfNames supplies the ids, and its parameter
 * ids are the positions that named arguments use here.
 */
#include "reader/DispatchInvoke.h"

#include <cstring>

#include "QETm2vFile3/ComPtr.h"

namespace QETReader {

namespace {

bool IsMissing(const VARIANT* v) { return !v || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND); }

// No member has more parameters; the frame lives on the stack.
constexpr std::size_t kMaxParams = 8;

// Per-call argument storage: coerced copies that this call owns, and the
// local slot of a result that the caller left out.
struct CallFrame {
    CallFrame() {
        for (VARIANT& v : values) VariantInit(&v);
        VariantInit(&result);
        VariantInit(&resultRef);
    }
    // Only values that VariantChangeType made are cleared; the others are bitwise copies whose
    // strings and pointers still belong to the caller. Clearing result frees what a failed call
    // left there or what nobody took; after a hand-over it is VT_EMPTY and the clear does nothing.
    ~CallFrame() {
        for (std::size_t i = 0; i < kMaxParams; ++i)
            if (owned[i]) VariantClear(&values[i]);
        VariantClear(&result);
    }
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

    VARIANT values[kMaxParams];
    bool owned[kMaxParams] = {};
    VARIANT* args[kMaxParams] = {};
    VARIANT result;     // typed value (or, for a VARIANT parameter, the VARIANT) of a left-out result
    VARIANT resultRef;  // VT_BYREF | type pointing at result
};

// The rgvarg index of the argument bound to parameter k, for puArgErr.
UINT ArgIndex(const DISPPARAMS& dp, VARIANT* const* slots, std::size_t k) {
    // slots[k] points into rgvarg, so the difference is the index; slots[k] must not be null.
    return static_cast<UINT>(slots[k] - dp.rgvarg);
}

HRESULT PrepareIn(const ParamInfo& p, VARIANT* a, VARIANT* value, bool* owned) {
    if (p.type == VT_VARIANT) {
        *value = *a;
        return S_OK;
    }
    if (a->vt == p.type) {
        *value = *a;  // the caller's own value, used as it is
        return S_OK;
    }
    HRESULT hr = VariantChangeType(value, a, 0, p.type);
    if (FAILED(hr)) return hr == DISP_E_OVERFLOW || hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
    *owned = true;
    return S_OK;
}

void FillException(HRESULT failure, EXCEPINFO* info) {
    std::memset(info, 0, sizeof *info);
    info->scode = failure;
    ComPtr<IErrorInfo> error;
    // GetErrorInfo also takes the error object off the thread, so it can be read once. Without
    // one, the zeroed fields stay null and only scode tells of the failure.
    if (GetErrorInfo(0, error.put()) == S_OK && error) {
        error->GetSource(&info->bstrSource);
        error->GetDescription(&info->bstrDescription);
        error->GetHelpFile(&info->bstrHelpFile);
        error->GetHelpContext(&info->dwHelpContext);
    }
}

}  // namespace

HRESULT DispatchGetIDsOfNames(std::span<const MemberEntry> members, LPOLESTR* rgszNames, UINT cNames,
                              DISPID* rgDispId) {
    if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    const MemberEntry* member = rgszNames[0] ? FindMemberByName(members, rgszNames[0]) : nullptr;
    if (!member) return DISP_E_UNKNOWNNAME;
    rgDispId[0] = member->id;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < cNames; ++i) {
        const std::u16string_view name = rgszNames[i] ? rgszNames[i] : u"";
        // Parameters of the get or method first, then of the put.
        for (const MemberEntry& e : members) {
            if (e.id != member->id) continue;
            // The first match wins: once rgDispId[i] is set, this loop does nothing for later
            // entries either.
            for (std::size_t k = 0; k < e.params.size() && rgDispId[i] == DISPID_UNKNOWN; ++k)
                if (NamesEqual(e.params[k].name, name)) rgDispId[i] = static_cast<DISPID>(k);
        }
        if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchInvoke(std::span<const MemberEntry> members, IQETVideoFileTemplate* self, DISPID id, WORD wFlags,
                       DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    // Done before any check, so an early error leaves an empty result. The old contents are not
    // freed.
    if (pVarResult) VariantInit(pVarResult);
    const MemberEntry* entry = FindMember(members, id, wFlags);
    if (!entry || !entry->call) return DISP_E_MEMBERNOTFOUND;
    if (!self || !pDispParams) return E_INVALIDARG;
    const DISPPARAMS& dp = *pDispParams;
    if (dp.cNamedArgs > dp.cArgs || (dp.cArgs && !dp.rgvarg) || (dp.cNamedArgs && !dp.rgdispidNamedArgs))
        return E_INVALIDARG;

    const std::size_t n = entry->params.size();
    // slots and the frame's arrays hold kMaxParams elements, so this bound must be checked before
    // they are filled.
    if (n > kMaxParams) return E_UNEXPECTED;
    const bool isPut = entry->kind == MemberKind::PropertyPut;
    if (dp.cArgs < entry->InCount() || dp.cArgs > n) return DISP_E_BADPARAMCOUNT;

    // Bind arguments to parameters: positional ones in reverse order after
    // the named ones.
    VARIANT* slots[kMaxParams] = {};
    // With cArgs 3 and cNamedArgs 1, rgvarg[0] is the named argument, slots[0] takes rgvarg[2] and
    // slots[1] takes rgvarg[1].
    const UINT positional = dp.cArgs - dp.cNamedArgs;
    for (UINT p = 0; p < positional; ++p) slots[p] = &dp.rgvarg[dp.cArgs - 1 - p];
    bool sawPutValue = false;
    for (UINT i = 0; i < dp.cNamedArgs; ++i) {
        DISPID named = dp.rgdispidNamedArgs[i];
        if (named == DISPID_PROPERTYPUT && isPut) {
            named = static_cast<DISPID>(n - 1);
            sawPutValue = true;
        }
        // A slot already filled means that the parameter was given twice.
        if (named < 0 || static_cast<std::size_t>(named) >= n || slots[named]) {
            if (puArgErr) *puArgErr = i;
            return DISP_E_PARAMNOTFOUND;
        }
        slots[named] = &dp.rgvarg[i];
    }
    // A put whose value came by position or under its plain parameter id is refused.
    if (isPut && !sawPutValue) return DISP_E_PARAMNOTFOUND;

    CallFrame frame;
    VARIANT* resultTarget = nullptr;  // a VT_BYREF | VT_VARIANT argument that receives a typed result
    for (std::size_t k = 0; k < n; ++k) {
        const ParamInfo& p = entry->params[k];
        VARIANT* a = IsMissing(slots[k]) ? nullptr : slots[k];
        if (p.direction == ParamDirection::In) {
            if (!a) return DISP_E_PARAMNOTOPTIONAL;
            HRESULT hr = PrepareIn(p, a, &frame.values[k], &frame.owned[k]);
            if (FAILED(hr)) {
                if (puArgErr) *puArgErr = ArgIndex(dp, slots, k);
                return hr;
            }
            frame.args[k] = &frame.values[k];
            continue;
        }
        if (a && (a->vt == (VT_BYREF | p.type) || (p.type == VT_VARIANT && a->vt == (VT_BYREF | VT_VARIANT)))) {
            frame.args[k] = a;  // the member writes straight into the caller's storage
            continue;
        }
        if (a && a->vt != (VT_BYREF | VT_VARIANT)) {
            if (puArgErr) *puArgErr = ArgIndex(dp, slots, k);
            return DISP_E_TYPEMISMATCH;
        }
        if (a) resultTarget = a->pvarVal;
        if (p.type != VT_VARIANT) frame.result.vt = p.type;  // value zeroed by VariantInit
        frame.resultRef.vt = static_cast<VARTYPE>(VT_BYREF | p.type);
        // Members of the VARIANT union share one address, so the address of llVal serves scalar
        // and pointer types alike; a VARIANT parameter needs the whole result.
        frame.resultRef.byref = p.type == VT_VARIANT ? static_cast<void*>(&frame.result) : &frame.result.llVal;
        frame.args[k] = &frame.resultRef;
    }

    const HRESULT hr = entry->call(self, frame.args);
    if (FAILED(hr)) {
        if (!pExcepInfo) return hr;
        FillException(hr, pExcepInfo);
        return DISP_E_EXCEPTION;
    }
    // resultRef has a type only if an out parameter was bound to the frame; otherwise the member
    // wrote into the caller's storage or has no out parameter.
    if (frame.resultRef.vt != VT_EMPTY) {
        VARIANT* target = resultTarget ? resultTarget : pVarResult;
        if (target) {
            // The caller's variable may hold a string or object that must be freed first;
            // pVarResult was already emptied on entry.
            if (resultTarget) VariantClear(target);
            *target = frame.result;
            VariantInit(&frame.result);  // handed over
        }
    }
    return hr;
}

}  // namespace QETReader
