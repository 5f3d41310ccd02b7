// The timing half of IMediaData, shared by stream buffers, compressed frames
// and decoded pictures: time stamp, duration (both ms) and the seek marker,
// and the picture serial (PictureSerial.h).  A frame interface that repeats
// GetDuration/SetTimeStamp/GetTimeStamp is answered by the same members.
#pragma once

#include <optional>

#include "media/ComObject.h"
#include "media/PictureSerial.h"

namespace QETMedia {

template <class... FrameInterfaces>
class MediaSample : public ComObject<IMediaData, IPictureSerial, FrameInterfaces...> {
public:
    HRESULT STDMETHODCALLTYPE SetSerial(ULONGLONG serial) override {
        serial_ = serial;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSerial(ULONGLONG* pSerial) override {
        if (!pSerial) return E_POINTER;
        *pSerial = serial_.value_or(0);
        return serial_ ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetSeekMarker(SHORT marker) override {
        marker_ = marker;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSeekMarker(SHORT* pMarker) override {
        if (!pMarker) return E_POINTER;
        *pMarker = marker_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTimeStamp(DOUBLE* pTime) override {
        if (!pTime) return E_POINTER;
        *pTime = timeStamp_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTimeStamp(DOUBLE time) override {
        timeStamp_ = time;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDuration(DOUBLE* pDuration) override {
        if (!pDuration) return E_POINTER;
        *pDuration = duration_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDuration(DOUBLE duration) override {
        duration_ = duration;
        return S_OK;
    }

protected:
    double timeStamp_ = 0.0;
    double duration_ = 0.0;
    SHORT marker_ = 0;
    std::optional<ULONGLONG> serial_;
};

}  // namespace QETMedia
