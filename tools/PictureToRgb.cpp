/*
 * Hands a decoded picture's planes to the converter, which scales them to RGB, and works out the
 * width that suits a display aspect.
 */
#include "tools/PictureToRgb.h"

#include <cmath>

namespace qetm2v {

bool PictureToRgb::Convert(const DecodedPicture& picture, int width, int height, RgbImage* out) {
    QETHostKit::PlanarPicture planar;
    for (int i = 0; i < 3; ++i) {
        // Only pointers and strides are passed on; the picture must live through the conversion.
        planar.data[i] = picture.Plane(i).data;
        planar.stride[i] = static_cast<int>(picture.Plane(i).stride);
    }
    planar.width = static_cast<int>(picture.Width());
    planar.height = static_cast<int>(picture.Height());
    planar.chroma = picture.Chroma();
    // Checked before *out is replaced, so a bad size leaves it as it was.
    if (width <= 0 || height <= 0) return false;
    *out = RgbImage(width, height);
    return converter_.Convert(planar, QETHostKit::PixelLayout::kRgb24, width, height, out->pixels.data());
}

int SquarePixelWidth(int width, int height, long num, long den) {
    if (num <= 0 || den <= 0 || height <= 0) return width;
    // Halving, rounding and doubling gives the nearest even width: 480 lines at 16:9 are 853.3,
    // halved and rounded 427, so 854. The width argument is only the fallback above.
    const long w = std::lround(static_cast<double>(height) * num / den / 2.0) * 2;
    return w < 2 ? 2 : static_cast<int>(w);
}

}  // namespace qetm2v
