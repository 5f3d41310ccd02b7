// Reference counting and interface lookup for objects that implement COM
// interfaces.  An object derives from ComObject<I1, I2, ...>; QueryInterface
// answers IUnknown (as I1) and every listed interface, each of which needs an
// InterfaceId<I> giving its IID.  Counts are atomic so that objects may pass
// between threads.
//
// StackComObject<I1, ...> is the same for an object whose storage belongs to
// its scope, such as an event sink advised for the length of one call: its
// last Release does not free it, so it must outlive every reference it hands
// out (unadvise it, or end its reader, before it goes).
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "ComPtr.h"
#include "Im2vFile3.h"

template <class I>
struct InterfaceId;
template <>
struct InterfaceId<IUnknown> {
    static constexpr const IID& value = IID_IUnknown;
};
template <>
struct InterfaceId<IDispatch> {
    static constexpr const IID& value = IID_IDispatch;
};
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
template <>
struct InterfaceId<Im2vFile3EventsSink> {
    static constexpr const IID& value = IID_Im2vFile3EventsSink;
};

// What both kinds share: the lookup and a count that starts with the
// creator's one reference.  Release is left to the kind.
template <class First, class... Rest>
class ComCounted : public First, public Rest... {
public:
    ComCounted(const ComCounted&) = delete;
    ComCounted& operator=(const ComCounted&) = delete;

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

protected:
    ComCounted() = default;
    ~ComCounted() = default;
    // The count after dropping one reference.
    ULONG Drop() noexcept { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    ULONG Count() const noexcept { return refs_.load(std::memory_order_acquire); }

private:
    std::atomic<ULONG> refs_{1};
};

template <class First, class... Rest>
class ComObject : public ComCounted<First, Rest...> {
public:
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = this->Drop();
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
};

template <class First, class... Rest>
class StackComObject : public ComCounted<First, Rest...> {
public:
    StackComObject() = default;
    ULONG STDMETHODCALLTYPE Release() override { return this->Drop(); }
    // References held now, the scope's own included: 1 when nobody else
    // holds the object.
    ULONG References() const noexcept { return this->Count(); }
};

// A new object holding the one reference it starts with; null when memory
// runs out.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
    return ComPtr<T>::Attach(new (std::nothrow) T(std::forward<Args>(args)...));
}
