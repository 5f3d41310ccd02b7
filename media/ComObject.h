// Reference counting and interface lookup shared by the media objects.  An
// object derives from ComObject<I1, I2, ...>; QueryInterface answers IUnknown
// (as I1) and every listed interface.  Counts are atomic so that a host may
// hand frames between threads.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/MediaInterfaces.h"

namespace QETMedia {

template <class I>
struct InterfaceId;
template <>
struct InterfaceId<IMediaData> {
    static constexpr const IID& value = IID_IMediaData;
};
template <>
struct InterfaceId<ICompressedVideoFrame> {
    static constexpr const IID& value = IID_ICompressedVideoFrame;
};
template <>
struct InterfaceId<IUncompressedVideoFrame> {
    static constexpr const IID& value = IID_IUncompressedVideoFrame;
};
template <>
struct InterfaceId<IVideoFormat> {
    static constexpr const IID& value = IID_IVideoFormat;
};
template <>
struct InterfaceId<IStreamParser> {
    static constexpr const IID& value = IID_IStreamParser;
};
template <>
struct InterfaceId<IParserParameters> {
    static constexpr const IID& value = IID_IParserParameters;
};
template <>
struct InterfaceId<IVideoDecoder> {
    static constexpr const IID& value = IID_IVideoDecoder;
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

// A new object holding the one reference it starts with.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
    return ComPtr<T>::Attach(new (std::nothrow) T(std::forward<Args>(args)...));
}

// The factory shape of the component registry: a new T queried for riid.
template <class T>
HRESULT CreateComObject(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ComPtr<T> object = MakeComObject<T>();
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(riid, ppv);
}

}  // namespace QETMedia
