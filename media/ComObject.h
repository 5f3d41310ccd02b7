// The media objects' interface identities for ComObject, and the factory
// shape of the component registry.
#pragma once

#include "QETm2vFile3/ComObject.h"
#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/MediaInterfaces.h"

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

namespace QETMedia {

using ::ComObject;
using ::MakeComObject;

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
