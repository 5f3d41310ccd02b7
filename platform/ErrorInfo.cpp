// The automation error object and the per-thread slot that holds it.
#include <new>
#include <string>

#include "QETm2vFile3/ComObject.h"
#include "QETm2vFile3/ComPtr.h"

namespace {

// A field that distinguishes "never set" (handed out as a null BSTR) from "".
struct OptionalText {
    bool set = false;
    std::u16string text;

    void Assign(LPOLESTR s) {
        // A null pointer puts the field back to never set, while an empty string counts as set.
        set = s != nullptr;
        text = s ? std::u16string(s) : std::u16string();
    }
    HRESULT Get(BSTR* out) const {
        if (!out) return E_INVALIDARG;
        // An unset field succeeds with a null BSTR. A set but empty one goes on to the allocation
        // and yields a non-null BSTR of length 0, which the caller frees like any other.
        if (!set) {
            *out = nullptr;
            return S_OK;
        }
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
};

// One object seen through two interfaces: the reporter of an error fills it through
// ICreateErrorInfo and the receiver reads it through IErrorInfo. Strings are copied in and a new
// BSTR is made for each read, so neither side depends on the other's buffers.
class CErrorInfo final : public ComObject<ICreateErrorInfo, IErrorInfo> {
public:
    // ICreateErrorInfo
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
        guid_ = rguid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) override { return Assign(source_, szSource); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) override {
        return Assign(description_, szDescription);
    }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) override { return Assign(helpFile_, szHelpFile); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override {
        helpContext_ = dwHelpContext;
        return S_OK;
    }

    // IErrorInfo
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
        if (!pGUID) return E_INVALIDARG;
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) override { return source_.Get(pBstrSource); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) override {
        return description_.Get(pBstrDescription);
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) override { return helpFile_.Get(pBstrHelpFile); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override {
        if (!pdwHelpContext) return E_INVALIDARG;
        *pdwHelpContext = helpContext_;
        return S_OK;
    }

private:
    static HRESULT Assign(OptionalText& field, LPOLESTR s) {
        // Copying the text may throw; the exception is turned into a result code here because it
        // must not cross a COM interface.
        try {
            field.Assign(s);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    GUID guid_ = GUID_NULL;
    OptionalText source_;
    OptionalText description_;
    OptionalText helpFile_;
    DWORD helpContext_ = 0;
};

// Each thread has its own slot, empty at first, so an error set on one thread is not seen on
// another and no lock is needed.
ComPtr<IErrorInfo>& ThreadErrorInfo() {
    thread_local ComPtr<IErrorInfo> current;
    return current;
}

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    auto* info = new (std::nothrow) CErrorInfo();
    if (!info) return E_OUTOFMEMORY;
    *pperrinfo = info;
    return S_OK;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    // Replaces whatever error the thread still held; passing null empties the slot.
    ThreadErrorInfo() = ComPtr<IErrorInfo>(perrinfo);
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    // The output is nulled before this check, so a refused call still leaves the caller a defined
    // pointer.
    if (dwReserved != 0) return E_INVALIDARG;
    *pperrinfo = ThreadErrorInfo().Detach();
    // Detach emptied the slot and gave its reference to the caller, so an error is read once: a
    // second call without a new SetErrorInfo returns S_FALSE.
    return *pperrinfo ? S_OK : S_FALSE;
}
