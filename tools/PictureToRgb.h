// Decoded YUV pictures to RGB with libswscale, scaled to any size: limited
// range BT.601 (BT.709 above 576 lines) to full range RGB.
#pragma once

#include "tools/DecodedPicture.h"
#include "tools/RgbImage.h"

struct SwsContext;

namespace qetm2v {

class PictureToRgb {
public:
    PictureToRgb() = default;
    ~PictureToRgb();
    PictureToRgb(const PictureToRgb&) = delete;
    PictureToRgb& operator=(const PictureToRgb&) = delete;

    // False when the picture's chroma format is unknown or swscale refuses
    // the conversion.  The scaler is kept while the sizes stay the same.
    bool Convert(const DecodedPicture& picture, int width, int height, RgbImage* out);

private:
    SwsContext* context_ = nullptr;
};

// The width at which a picture of width x height shows its display aspect
// num:den with square pixels (even, at least 2); width itself when the aspect
// is unknown.
int SquarePixelWidth(int width, int height, long num, long den);

}  // namespace qetm2v
