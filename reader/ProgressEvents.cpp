// The reader's connection-point container and the ProcessVideoFile event.
#include <vector>

#include "reader/Cm2vFile3.h"
#include "reader/ConnectionPointEnumerator.h"
#include "reader/GuardedPlainMember.h"

namespace QETReader {

namespace {

constexpr LCID kUserDefaultLocale = 1024;

// Moves a failed sink's exception record into the thread's error object.
void InstallExceptionRecord(EXCEPINFO& ex) {
    // A sink may postpone filling the record, so its callback has to run before the strings are
    // read. The pointer is cleared so that it cannot run a second time.
    if (ex.pfnDeferredFillIn) {
        ex.pfnDeferredFillIn(&ex);
        ex.pfnDeferredFillIn = nullptr;
    }
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())) || !create) return;
    create->SetGUID(IID_IDispatch);
    create->SetSource(ex.bstrSource);
    create->SetDescription(ex.bstrDescription);
    create->SetHelpFile(ex.bstrHelpFile);
    create->SetHelpContext(ex.dwHelpContext);
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.As(IID_IErrorInfo, &info)) && info) SetErrorInfo(0, info.get());
}

// Tells whether the sink described its failure at all. A record left at zero is not installed,
// since it would put an empty error object in place of the thread's current one.
bool IsFilled(const EXCEPINFO& ex) {
    return ex.wCode != 0 || ex.scode != 0 || ex.bstrSource || ex.bstrDescription || ex.bstrHelpFile ||
           ex.dwHelpContext != 0 || ex.pfnDeferredFillIn;
}

// After Invoke the strings belong to the caller. SysFreeString accepts null, so a record that was
// never filled may come here too.
void FreeExceptionRecord(EXCEPINFO& ex) {
    SysFreeString(ex.bstrSource);
    SysFreeString(ex.bstrDescription);
    SysFreeString(ex.bstrHelpFile);
    ex.bstrSource = ex.bstrDescription = ex.bstrHelpFile = nullptr;
}

}  // namespace

// COM plumbing: the plain results, no error object.
HRESULT Cm2vFile3::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    return GuardedPlainMember([&] {
        std::vector<ComPtr<IConnectionPoint>> points;
        points.emplace_back(&propertyNotifyPoint_);
        points.emplace_back(&eventsPoint_);
        return CConnectionPointEnumerator::Create(std::move(points), 0, ppEnum);
    });
}

HRESULT Cm2vFile3::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    CConnectionPoint* point = nullptr;
    if (riid == DIID__Im2vFile3Events)
        point = &eventsPoint_;
    else if (riid == IID_IPropertyNotifySink)
        point = &propertyNotifyPoint_;
    if (!point) return CONNECT_E_NOCONNECTION;
    // The caller receives a reference of its own and must release it.
    point->AddRef();
    *ppCP = point;
    return S_OK;
}

// Calls the sinks in turn. A failing sink does not stop the later ones, and the last failure is
// what is returned. All sinks share the one cancel variable, so a later sink can overwrite an
// earlier one's answer; with no sinks it keeps the caller's value.
HRESULT Cm2vFile3::FireProcessVideoFile(LONG id, LONG percent, SHORT* cancel) {
    HRESULT result = S_OK;
    // Re-read the size each time: a sink may advise or unadvise while called.
    for (std::size_t i = 0; i < eventsPoint_.Size(); ++i) {
        // Taken as a copy, because the sink may change the list of connections during the call.
        CConnectionPoint::Connection c = eventsPoint_.At(i);
        if (!c.sink) continue;
        HRESULT hr;
        // Such a sink is called straight through its interface; the others go through Invoke with
        // packed arguments and an exception record.
        if (c.viaAlternate) {
            hr = static_cast<Im2vFile3EventsSink*>(c.sink.get())->ProcessVideoFile(id, percent, cancel);
        } else {
            // Automation order: the last parameter comes first.
            VARIANTARG args[3];
            for (VARIANTARG& a : args) VariantInit(&a);
            // By reference, so the sink writes into the caller's SHORT. For id 1 at 20 percent,
            // args[2] holds 1, args[1] holds 20 and args[0] points at cancel.
            args[0].vt = VT_BYREF | VT_I2;
            args[0].piVal = cancel;
            args[1].vt = VT_I4;
            args[1].lVal = percent;
            args[2].vt = VT_I4;
            args[2].lVal = id;
            DISPPARAMS params{args, nullptr, 3, 0};
            VARIANT ret;
            VariantInit(&ret);
            EXCEPINFO ex{};
            hr = static_cast<IDispatch*>(c.sink.get())
                     ->Invoke(DISPID_ProcessVideoFile, IID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &params, &ret,
                              &ex, nullptr);
            // Installing comes before freeing, because it reads the strings that
            // FreeExceptionRecord releases.
            if (FAILED(hr) && IsFilled(ex)) InstallExceptionRecord(ex);
            FreeExceptionRecord(ex);
            VariantClear(&ret);
        }
        if (FAILED(hr)) result = hr;
    }
    return result;
}

}  // namespace QETReader
