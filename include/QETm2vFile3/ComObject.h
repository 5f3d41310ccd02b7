// Reference counting and interface lookup for objects that implement COM
// interfaces.  An object derives from ComObject<I1, I2, ...>; QueryInterface
// answers IUnknown (as I1) and every listed interface, each of which needs an
// InterfaceId<I> giving its IID.  Counts are atomic so that objects may pass
// between threads.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "ComPtr.h"

template <class I>
struct InterfaceId;
template <>
struct InterfaceId<IErrorInfo> {
    static constexpr const IID& value = IID_IErrorInfo;
};
template <>
struct InterfaceId<ICreateErrorInfo> {
    static constexpr const IID& value = IID_ICreateErrorInfo;
};
template <>
struct InterfaceId<IEnumConnectionPoints> {
    static constexpr const IID& value = IID_IEnumConnectionPoints;
};

template <class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == InterfaceId<First>::value) {
            *ppv = static_cast<First*>(this);
        } else {
            ((riid == InterfaceId<Rest>::value && !*ppv ? (*ppv = static_cast<Rest*>(this), 0) : 0), ...);
        }
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// A new object holding the one reference it starts with; null when memory
// runs out.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
    return ComPtr<T>::Attach(new (std::nothrow) T(std::forward<Args>(args)...));
}
