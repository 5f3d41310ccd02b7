// Decoded YUV pictures to RGB with libswscale, scaled to any size: limited
// range BT.601 (BT.709 above 576 lines) to full range RGB.
#pragma once

#include "hostkit/PictureConvert.h"
#include "tools/DecodedPicture.h"
#include "tools/RgbImage.h"

namespace qetm2v {

class PictureToRgb {
public:
    // False when the picture's chroma format is unknown or swscale refuses
    // the conversion.  The scaler is kept while the sizes stay the same.
    bool Convert(const DecodedPicture& picture, int width, int height, RgbImage* out);

private:
    QETHostKit::PictureConverter converter_;
};

// The width at which a picture of width x height shows its display aspect
// num:den with square pixels (even, at least 2); width itself when the aspect
// is unknown.
int SquarePixelWidth(int width, int height, long num, long den);

}  // namespace qetm2v
