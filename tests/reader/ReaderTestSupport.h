// Fakes and helpers for the reader tests: counted objects, event sinks,
// error object access.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QETm2vFile3/ComObject.h"
#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/Im2vFile3.h"
#include "reader/Cm2vFile3.h"

namespace reader_test {

using QETReader::Cm2vFile3;

// Creates a reader the way the class factory does.
inline ComPtr<Im2vFile3> NewReader() {
    ComPtr<Im2vFile3> reader;
    EXPECT_EQ(Cm2vFile3::CreateInstance(nullptr, IID_Im2vFile3, reader.put_void()), S_OK);
    return reader;
}

// The concrete object behind an interface from NewReader, for its own operations.
inline Cm2vFile3* Object(const ComPtr<Im2vFile3>& reader) { return static_cast<Cm2vFile3*>(reader.get()); }

struct TakenError {
    bool present = false;
    GUID guid = GUID_NULL;
    std::u16string description;
    bool hasSource = false;
    std::u16string source;
    bool hasHelpFile = false;
    std::u16string helpFile;
    DWORD helpContext = 0;
};

inline TakenError TakeError() {
    TakenError e;
    IErrorInfo* raw = nullptr;
    if (GetErrorInfo(0, &raw) != S_OK || !raw) return e;
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    e.present = true;
    info->GetGUID(&e.guid);
    BSTR b = nullptr;
    info->GetDescription(&b);
    if (b) e.description.assign(b, SysStringLen(b));
    SysFreeString(b);
    b = nullptr;
    info->GetSource(&b);
    e.hasSource = b != nullptr;
    if (b) e.source.assign(b, SysStringLen(b));
    SysFreeString(b);
    b = nullptr;
    info->GetHelpFile(&b);
    e.hasHelpFile = b != nullptr;
    if (b) e.helpFile.assign(b, SysStringLen(b));
    SysFreeString(b);
    info->GetHelpContext(&e.helpContext);
    return e;
}

inline void ClearError() { SetErrorInfo(0, nullptr); }

// An IUnknown that only counts; never frees itself.
struct CountedUnknown final : StackComObject<IUnknown> {};

// One Invoke call as a dispatch sink saw it.
struct InvokeRecord {
    DISPID dispId;
    IID iid;
    LCID lcid;
    WORD flags;
    UINT cArgs;
    UINT cNamedArgs;
    VARTYPE vt[3];
    LONG id;
    LONG percent;
    SHORT* cancel;
    SHORT cancelSeen;
    bool hadResult;
    bool hadExcepInfo;
};

// Sinks are plain stack objects: declare them before the reader that they are
// advised on, since the reader releases its sinks when it ends.
//
// A dispatch sink for _Im2vFile3Events.  onCall may write the cancel flag,
// fill the exception record and choose the result.
struct DispatchSink final : StackComObject<IDispatch> {
    std::vector<InvokeRecord> calls;
    std::function<HRESULT(InvokeRecord&, EXCEPINFO*)> onCall;

    // The event interface is a dispatch interface: its IID names IDispatch.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return StackComObject::QueryInterface(riid == DIID__Im2vFile3Events ? IID_IDispatch : riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispId, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* ex, UINT*) override {
        InvokeRecord r{};
        r.dispId = dispId;
        r.iid = riid;
        r.lcid = lcid;
        r.flags = flags;
        r.cArgs = params ? params->cArgs : 0;
        r.cNamedArgs = params ? params->cNamedArgs : 0;
        r.hadResult = result != nullptr;
        r.hadExcepInfo = ex != nullptr;
        if (params && params->cArgs == 3) {
            for (int i = 0; i < 3; ++i) r.vt[i] = params->rgvarg[i].vt;
            r.cancel = params->rgvarg[0].piVal;
            r.cancelSeen = r.cancel ? *r.cancel : 0;
            r.percent = params->rgvarg[1].lVal;
            r.id = params->rgvarg[2].lVal;
        }
        HRESULT hr = onCall ? onCall(r, ex) : S_OK;
        calls.push_back(r);
        return hr;
    }
};

// A plain C++ sink.
struct PlainSink final : StackComObject<Im2vFile3EventsSink> {
    struct Call {
        LONG id;
        LONG percent;
        SHORT cancelSeen;
    };
    std::vector<Call> calls;
    std::function<HRESULT(SHORT*)> onCall;

    HRESULT STDMETHODCALLTYPE ProcessVideoFile(LONG id, LONG percent, SHORT* cancel) override {
        calls.push_back({id, percent, cancel ? *cancel : SHORT(0)});
        return onCall ? onCall(cancel) : S_OK;
    }
};

inline ComPtr<IConnectionPoint> EventsPoint(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(reader.As(IID_IConnectionPointContainer, &container), S_OK);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID__Im2vFile3Events, point.put()), S_OK);
    return point;
}

}  // namespace reader_test
