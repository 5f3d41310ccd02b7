/*
 * Converts decoded planar YUV into a host's pixel layout. The layout functions all look up one
 * table, so sizes, names and swscale formats agree. Convert checks the request, lays the planes
 * out in dst, then either copies the rows unchanged or runs them through a scaler kept between
 * calls.
 */
#include "hostkit/PictureConvert.h"

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "QETm2vFile3.h"

namespace QETHostKit {

namespace {

// The shifts halve a chroma side when 1 and leave it whole when 0.
struct LayoutFacts {
    PixelLayout layout;
    const char* name;
    AVPixelFormat format;
    int chromaShiftX, chromaShiftY;  // for planar YUV
    bool planar;
};

constexpr LayoutFacts kLayouts[] = {
    {PixelLayout::kRgb24, "rgb24", AV_PIX_FMT_RGB24, 0, 0, false},
    {PixelLayout::kBgr24, "bgr24", AV_PIX_FMT_BGR24, 0, 0, false},
    {PixelLayout::kGray, "gray", AV_PIX_FMT_GRAY8, 0, 0, false},
    {PixelLayout::kYuv420p, "yuv420p", AV_PIX_FMT_YUV420P, 1, 1, true},
    {PixelLayout::kYuv422p, "yuv422p", AV_PIX_FMT_YUV422P, 1, 0, true},
    {PixelLayout::kYuv444p, "yuv444p", AV_PIX_FMT_YUV444P, 0, 0, true},
};

// A layout missing from the table would be treated as its first row, rgb24, so a new layout needs
// a row here.
const LayoutFacts& Facts(PixelLayout layout) {
    for (const LayoutFacts& f : kLayouts)
        if (f.layout == layout) return f;
    return kLayouts[0];
}

std::optional<PixelLayout> SourceLayout(long chroma) {
    switch (chroma) {
        case QET_CHROMA_420:
            return PixelLayout::kYuv420p;
        case QET_CHROMA_422:
            return PixelLayout::kYuv422p;
        case QET_CHROMA_444:
            return PixelLayout::kYuv444p;
        default:
            return std::nullopt;
    }
}

// Where each plane of a planar layout starts in dst, and its row length.
void PlanarDestination(const LayoutFacts& f, int width, int height, std::uint8_t* dst, std::uint8_t* planes[4],
                       int strides[4]) {
    // For 720x480 yuv420p the chroma planes are 360x240: the second plane starts at byte 345600,
    // the third at 432000, and the whole takes 518400, as PixelLayoutBytes says.
    const int cw = width >> f.chromaShiftX, ch = height >> f.chromaShiftY;
    planes[0] = dst;
    planes[1] = dst + static_cast<std::size_t>(width) * height;
    planes[2] = planes[1] + static_cast<std::size_t>(cw) * ch;
    planes[3] = nullptr;
    strides[0] = width;
    strides[1] = strides[2] = cw;
    strides[3] = 0;
}

}  // namespace

std::optional<PixelLayout> ParsePixelLayout(std::string_view name) {
    for (const LayoutFacts& f : kLayouts)
        if (name == f.name) return f.layout;
    return std::nullopt;
}

const char* PixelLayoutName(PixelLayout layout) { return Facts(layout).name; }

std::size_t PixelLayoutBytes(PixelLayout layout, int width, int height) {
    const LayoutFacts& f = Facts(layout);
    // Widened before multiplying, so that large sizes do not overflow int.
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    if (!f.planar) return luma * (layout == PixelLayout::kGray ? 1 : 3);
    return luma + 2 * static_cast<std::size_t>(width >> f.chromaShiftX) * (height >> f.chromaShiftY);
}

bool PixelLayoutFits(PixelLayout layout, int width, int height) {
    const LayoutFacts& f = Facts(layout);
    // A side must divide evenly by its subsampling: yuv422p needs an even width but takes an odd
    // height, yuv420p needs both even.
    return width > 0 && height > 0 && (width % (1 << f.chromaShiftX)) == 0 && (height % (1 << f.chromaShiftY)) == 0;
}

PictureConverter::~PictureConverter() { sws_freeContext(context_); }

bool PictureConverter::Convert(const PlanarPicture& picture, PixelLayout layout, int width, int height,
                               std::uint8_t* dst) {
    const std::optional<PixelLayout> source = SourceLayout(picture.chroma);
    if (!source || !PixelLayoutFits(layout, width, height)) return false;
    const LayoutFacts& to = Facts(layout);
    std::uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    // The row length of a packed layout; PlanarDestination replaces it for planar ones.
    int strides[4] = {width * (layout == PixelLayout::kGray ? 1 : 3), 0, 0, 0};
    if (to.planar) PlanarDestination(to, width, height, dst, planes, strides);

    // SourceLayout gives only planar layouts, so a match here means three planes to copy. Going
    // row by row leaves out the padding that the source stride may hold.
    if (layout == *source && width == picture.width && height == picture.height) {
        const int cw = width >> to.chromaShiftX, ch = height >> to.chromaShiftY;
        for (int i = 0; i < 3; ++i) {
            const int w = i ? cw : width, h = i ? ch : height;
            for (int row = 0; row < h; ++row)
                std::memcpy(planes[i] + static_cast<std::size_t>(row) * w,
                            picture.data[i] + static_cast<std::size_t>(row) * picture.stride[i],
                            static_cast<std::size_t>(w));
        }
        return true;
    }

    // This hands back the same context while the parameters match, and otherwise frees it and
    // makes another, so its result must replace context_ even when null.
    context_ =
        sws_getCachedContext(context_, picture.width, picture.height, Facts(*source).format, width, height, to.format,
                             SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!context_) return false;
    // The source height picks the matrix, not the output size: 576 lines scaled up to 1080 stay
    // BT.601.
    const int* matrix = sws_getCoefficients(picture.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // The source is limited range; the output is limited for planar YUV and full for RGB and grey.
    // 1 << 16 is 1.0 in fixed point, leaving contrast and saturation alone.
    sws_setColorspaceDetails(context_, matrix, 0, matrix, to.planar ? 0 : 1, 0, 1 << 16, 1 << 16);
    // swscale returns the rows it wrote, so a short count is a failure too.
    return sws_scale(context_, picture.data, picture.stride, 0, picture.height, planes, strides) == height;
}

}  // namespace QETHostKit
