// One decoded picture.  It holds a reference to the decoder's frame buffers
// (no copy); the planes stay valid for the object's lifetime.
#pragma once

#include <memory>
#include <vector>

#include "media/AvPointers.h"
#include "media/MediaSample.h"

namespace QETMedia {

class UncompressedVideoFrame final : public MediaSample<IUncompressedVideoFrame> {
public:
    // Takes over frame's references.  damage: QETDecodeDamage flags.
    UncompressedVideoFrame(AVFramePtr frame, LONG pictureType, double duration, double timeStamp, SHORT marker,
                           LONG damage = 0);

    // IMediaData: the packed planes (Y, then U, then V, each row width bytes
    // long), made on the first GetBuffer.  A decoded picture cannot be
    // reallocated or resized: Allocate and SetValidLength fail with E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE Allocate(LONG size) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppData) override;
    HRESULT STDMETHODCALLTYPE GetValidLength(LONG* pLength) override;
    HRESULT STDMETHODCALLTYPE SetValidLength(LONG length) override;

    HRESULT STDMETHODCALLTYPE GetWidth(LONG* pWidth) override;
    HRESULT STDMETHODCALLTYPE GetHeight(LONG* pHeight) override;
    HRESULT STDMETHODCALLTYPE GetChromaFormat(LONG* pChroma) override;
    HRESULT STDMETHODCALLTYPE GetPlane(LONG plane, const BYTE** ppData, LONG* pStride, LONG* pWidth,
                                       LONG* pHeight) override;
    HRESULT STDMETHODCALLTYPE GetPictureType(LONG* pType) override;
    HRESULT STDMETHODCALLTYPE GetInterlaced(VARIANT_BOOL* pInterlaced, VARIANT_BOOL* pTopFieldFirst) override;
    HRESULT STDMETHODCALLTYPE GetDecodeDamage(LONG* pFlags) override;

    const AVFrame* Frame() const { return frame_.get(); }

private:
    bool PlaneSize(int plane, int* width, int* height) const;
    std::size_t PackedSize() const;

    AVFramePtr frame_;
    LONG pictureType_;
    LONG damage_;
    std::vector<BYTE> packed_;
};

}  // namespace QETMedia
