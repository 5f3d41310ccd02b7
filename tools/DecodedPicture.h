// A delivered picture's planes, read once from its IUncompressedVideoFrame so
// that the writers (y4m, PNG, contact sheet) need not talk to the frame.
#pragma once

#include "QETm2vFile3.h"

namespace qetm2v {

struct PlaneView {
    const BYTE* data = nullptr;
    LONG stride = 0;
    LONG width = 0;
    LONG height = 0;
};

class DecodedPicture {
public:
    // False when video is not a decoded picture or a plane cannot be read.
    bool Load(IUnknown* video);

    const PlaneView& Plane(int i) const { return planes_[i]; }
    LONG Width() const { return planes_[0].width; }
    LONG Height() const { return planes_[0].height; }
    // QETChromaFormat, taken from the planes' sizes so it matches the bytes.
    LONG Chroma() const;
    bool Interlaced() const { return interlaced_; }
    bool TopFieldFirst() const { return topFieldFirst_; }
    double Duration() const { return duration_; }
    double TimeStamp() const { return timeStamp_; }
    // A reference that keeps the planes' bytes alive, for whoever writes
    // them later.
    ComPtr<IUnknown> Holder() const;

private:
    ComPtr<IUncompressedVideoFrame> frame_;  // keeps the planes' bytes alive
    PlaneView planes_[3];
    bool interlaced_ = false;
    bool topFieldFirst_ = false;
    double duration_ = 0.0;
    double timeStamp_ = 0.0;
};

}  // namespace qetm2v
