/*
 * Reads the three planes, the interlacing flags and the times out of a frame object in one go, and
 * holds a reference to that frame so the plane pointers stay valid.
 */
#include "tools/DecodedPicture.h"

namespace qetm2v {

bool DecodedPicture::Load(IUnknown* video) {
    frame_.reset();
    if (!video || FAILED(video->QueryInterface(IID_IUncompressedVideoFrame, frame_.put_void())) || !frame_)
        return false;
    // A stride below the width, which includes a negative one, is refused, so row r can be read at
    // data + r * stride.
    for (LONG i = 0; i < 3; ++i) {
        PlaneView& p = planes_[i];
        if (FAILED(frame_->GetPlane(i, &p.data, &p.stride, &p.width, &p.height)) || !p.data || p.width <= 0 ||
            p.height <= 0 || p.stride < p.width)
            return false;
    }
    VARIANT_BOOL interlaced = VARIANT_FALSE, tff = VARIANT_FALSE;
    if (SUCCEEDED(frame_->GetInterlaced(&interlaced, &tff))) {
        interlaced_ = interlaced != VARIANT_FALSE;
        topFieldFirst_ = tff != VARIANT_FALSE;
    }
    duration_ = 0.0;
    frame_->GetDuration(&duration_);
    timeStamp_ = 0.0;
    frame_->GetTimeStamp(&timeStamp_);
    return true;
}

ComPtr<IUnknown> DecodedPicture::Holder() const {
    ComPtr<IUnknown> holder;
    if (frame_) frame_->QueryInterface(IID_IUnknown, holder.put_void());
    return holder;
}

LONG DecodedPicture::Chroma() const {
    const PlaneView& y = planes_[0];
    const PlaneView& u = planes_[1];
    if (u.width == y.width && u.height == y.height) return QET_CHROMA_444;
    // Halves round up, so a luma width of 721 goes with a chroma width of 361; 0 means none of the
    // three shapes.
    if (u.width == (y.width + 1) / 2 && u.height == y.height) return QET_CHROMA_422;
    if (u.width == (y.width + 1) / 2 && u.height == (y.height + 1) / 2) return QET_CHROMA_420;
    return 0;
}

}  // namespace qetm2v
