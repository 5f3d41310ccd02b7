/*
 * Reads or writes a picture's number through any object that answers IID_IPictureSerial; null and
 * other objects yield nothing or false.
 */
#include "media/PictureSerial.h"

namespace QETMedia {

std::optional<std::uint64_t> SerialOf(IUnknown* object) {
    ComPtr<IPictureSerial> carrier;
    if (!object || FAILED(object->QueryInterface(IID_IPictureSerial, carrier.put_void())) || !carrier) return {};
    ULONGLONG serial = 0;
    // S_FALSE is a success code too, so a SUCCEEDED test would pass its 0 off as a serial.
    if (carrier->GetSerial(&serial) != S_OK) return {};
    return serial;
}

bool GiveSerial(IUnknown* object, std::uint64_t serial) {
    ComPtr<IPictureSerial> carrier;
    if (!object || FAILED(object->QueryInterface(IID_IPictureSerial, carrier.put_void())) || !carrier) return false;
    return SUCCEEDED(carrier->SetSerial(serial));
}

}  // namespace QETMedia
