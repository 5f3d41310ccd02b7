// A picture's serial: the frame pump's number for the picture a compressed
// frame belongs to, given to the frame before the decoder takes it and found
// again on the decoded picture the decoder gives back, so that the pump finds
// the times it keeps for it.  A field of its own beside the time stamp: the
// media components' frames and pictures answer it, and a decoder copies it
// from the frame that starts a picture to that picture.
#pragma once

#include <cstdint>
#include <optional>

#include "media/ComObject.h"

QET_DEFINE_GUID(IID_IPictureSerial, 0x6FC43804, 0x9D4F, 0x4A55, 0x85, 0x43, 0xA0, 0xF6, 0xA6, 0xBD, 0xAE, 0x79);

struct IPictureSerial : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSerial(ULONGLONG serial) = 0;
    // S_FALSE (and 0) when the object was given none.
    virtual HRESULT STDMETHODCALLTYPE GetSerial(ULONGLONG* pSerial) = 0;
};

template <>
struct InterfaceId<IPictureSerial> {
    static constexpr const IID& value = IID_IPictureSerial;
};

namespace QETMedia {

// The serial of a frame or picture; nothing when it has none or carries none.
std::optional<std::uint64_t> SerialOf(IUnknown* object);
// Gives a frame or picture its serial; false when it carries none.
bool GiveSerial(IUnknown* object, std::uint64_t serial);

}  // namespace QETMedia
