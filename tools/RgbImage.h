// An 8-bit RGB picture in memory, rows packed without padding.
#pragma once

#include <cstdint>
#include <vector>

namespace qetm2v {

struct Rgb {
    std::uint8_t r, g, b;
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3

    RgbImage() = default;
    RgbImage(int w, int h, Rgb fill = {0, 0, 0}) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {
        for (std::size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = fill.r;
            pixels[i + 1] = fill.g;
            pixels[i + 2] = fill.b;
        }
    }

    std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
    const std::uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }

    // Ignores points outside the picture.
    void Set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void FillRect(int x, int y, int w, int h, Rgb c) {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx) Set(xx, yy, c);
    }
    // Copies src with its top left corner at (x, y), clipped to this picture.
    void Blit(const RgbImage& src, int x, int y) {
        for (int sy = 0; sy < src.height; ++sy) {
            const int dy = y + sy;
            if (dy < 0 || dy >= height) continue;
            for (int sx = 0; sx < src.width; ++sx) {
                const std::uint8_t* s = src.Row(sy) + static_cast<std::size_t>(sx) * 3;
                Set(x + sx, dy, {s[0], s[1], s[2]});
            }
        }
    }
};

}  // namespace qetm2v
