/*
 * Converts planar YUV pictures to packed 24-bit RGB through one scaler context that the object
 * keeps between calls and frees at its end. A conversion maps the chroma type to a pixel format,
 * renews the context if needed, sets the colour matrix and then scales into a newly allocated
 * image. A separate helper works out the width that makes pixels square.
 */
#include "tools/PictureToRgb.h"

#include <cmath>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace qetm2v {

PictureToRgb::~PictureToRgb() { sws_freeContext(context_); }

bool PictureToRgb::Convert(const DecodedPicture& picture, int width, int height, RgbImage* out) {
    AVPixelFormat source;
    switch (picture.Chroma()) {
        case QET_CHROMA_420:
            source = AV_PIX_FMT_YUV420P;
            break;
        case QET_CHROMA_422:
            source = AV_PIX_FMT_YUV422P;
            break;
        case QET_CHROMA_444:
            source = AV_PIX_FMT_YUV444P;
            break;
        default:
            return false;
    }
    if (width <= 0 || height <= 0) return false;
    const int sw = picture.Width(), sh = picture.Height();
    // When a size or format changes, swscale frees the old context, so the member must take the
    // result even if it is null.
    context_ = sws_getCachedContext(context_, sw, sh, source, width, height, AV_PIX_FMT_RGB24,
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!context_) return false;
    const int* matrix = sws_getCoefficients(sh > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // Source range 0 is limited and destination range 1 is full; 1 << 16 is 1.0 in 16.16 fixed
    // point, which leaves contrast and saturation unchanged.
    sws_setColorspaceDetails(context_, matrix, 0, matrix, 1, 0, 1 << 16, 1 << 16);

    *out = RgbImage(width, height);
    const std::uint8_t* src[4] = {picture.Plane(0).data, picture.Plane(1).data, picture.Plane(2).data, nullptr};
    const int srcStride[4] = {static_cast<int>(picture.Plane(0).stride), static_cast<int>(picture.Plane(1).stride),
                              static_cast<int>(picture.Plane(2).stride), 0};
    std::uint8_t* dst[4] = {out->pixels.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {width * 3, 0, 0, 0};
    return sws_scale(context_, src, srcStride, 0, sh, dst, dstStride) == height;
}

int SquarePixelWidth(int width, int height, long num, long den) {
    if (num <= 0 || den <= 0 || height <= 0) return width;
    // Rounding half the width and doubling it keeps it even: 480 lines at 16:9 give 853.3, half is
    // 426.7, rounded 427, so 854.
    const long w = std::lround(static_cast<double>(height) * num / den / 2.0) * 2;
    return w < 2 ? 2 : static_cast<int>(w);
}

}  // namespace qetm2v
