// Decoded YUV pictures into the pixel layouts hosts hand out (packed RGB,
// grey, planar YUV), scaled to any size, with libswscale: limited-range
// BT.601 (BT.709 above 576 lines) to full-range RGB and grey; YUV stays in
// its range, and at its own size and chroma it is the decoder's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct SwsContext;

namespace QETHostKit {

struct PlanarPicture {
    const std::uint8_t* data[3] = {nullptr, nullptr, nullptr};
    int stride[3] = {0, 0, 0};
    int width = 0, height = 0;  // of the luma plane
    long chroma = 0;            // QET_CHROMA_*
};

enum class PixelLayout { kRgb24, kBgr24, kGray, kYuv420p, kYuv422p, kYuv444p };

// "rgb24", "bgr24", "gray", "yuv420p", "yuv422p", "yuv444p" (libav's names).
std::optional<PixelLayout> ParsePixelLayout(std::string_view name);
const char* PixelLayoutName(PixelLayout layout);

// Packed rows, planes one after the other: width * height * 3 for RGB.
std::size_t PixelLayoutBytes(PixelLayout layout, int width, int height);
// Whether the layout can hold a picture of that size (even sides for
// subsampled chroma).
bool PixelLayoutFits(PixelLayout layout, int width, int height);

class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Fills dst (PixelLayoutBytes of it).  False when the picture's chroma
    // is unknown, the size does not fit the layout, or swscale refuses.  The
    // scaler is kept while sizes and layouts stay the same.
    bool Convert(const PlanarPicture& picture, PixelLayout layout, int width, int height, std::uint8_t* dst);

private:
    SwsContext* context_ = nullptr;
};

}  // namespace QETHostKit
