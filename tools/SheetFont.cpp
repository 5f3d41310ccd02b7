/*
 * Measures and draws UTF-8 text with FreeType. Load builds a library and face pair and keeps it
 * only when both open; Width and Draw then set the pixel size on that face and walk the text code
 * point by code point, loading each glyph into the face's one glyph slot. Both add up the glyphs'
 * advances without kerning, so a measured width matches what is drawn. The current size and the
 * slot are shared state, so two threads must not use one object at once.
 */
#include "tools/SheetFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace qetm2v {

namespace {

// Code points from UTF-8; a malformed byte stands for itself.
template <typename F>
void ForEachCodePoint(std::string_view s, F&& f) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text falls back to one byte, which keeps the loop
        // below inside the view.
        if (i + n > s.size()) n = 1;
        // The mask strips the length bits of the lead byte: C3 A9 gives 0xC3 & 0x1F = 3, then 3 <<
        // 6 | 0x29 = 0xE9.
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        f(cp);
        i += static_cast<std::size_t>(n);
    }
}

}  // namespace

struct SheetFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int size = 0;
    // The face goes first because FT_Done_FreeType also destroys the library's faces. The null
    // tests cover a Load that stopped halfway.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    bool SetSize(int pixels) {
        if (pixels == size) return true;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
        size = pixels;
        return true;
    }
};

SheetFont::SheetFont() = default;
SheetFont::~SheetFont() = default;

bool SheetFont::Load(const std::string& path) {
    // Built in a local, so a failed step frees what was opened and leaves face_ as it was.
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) {
        error_ = "FreeType could not start";
        return false;
    }
    if (FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0) {
        error_ = "cannot load the font " + path;
        return false;
    }
    face_ = std::move(face);
    return true;
}

bool SheetFont::Loaded() const { return face_ != nullptr; }

int SheetFont::Width(std::string_view text, int pixelSize) {
    if (!face_ || !face_->SetSize(std::max(pixelSize, 1))) return 0;
    long advance = 0;
    ForEachCodePoint(text, [&](char32_t cp) {
        if (FT_Load_Char(face_->face, cp, FT_LOAD_DEFAULT) == 0) advance += face_->face->glyph->advance.x;
    });
    // Advances are in 1/64 pixel; this rounds the sum up, so 641 gives 11 and 640 gives 10.
    return static_cast<int>((advance + 63) >> 6);
}

void SheetFont::Draw(RgbImage& image, int x, int baseline, std::string_view text, int pixelSize, Rgb color) {
    if (!face_ || !face_->SetSize(std::max(pixelSize, 1))) return;
    // The pen keeps the 1/64 fractions, so rounding does not add up from glyph to glyph.
    long pen = static_cast<long>(x) << 6;
    ForEachCodePoint(text, [&](char32_t cp) {
        if (FT_Load_Char(face_->face, cp, FT_LOAD_RENDER) != 0) return;
        const FT_GlyphSlot g = face_->face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int left = static_cast<int>(pen >> 6) + g->bitmap_left;
        const int top = baseline - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const int y = top + static_cast<int>(row);
            if (y < 0 || y >= image.height) continue;
            for (unsigned col = 0; col < bm.width; ++col) {
                const int px = left + static_cast<int>(col);
                if (px < 0 || px >= image.width) continue;
                const unsigned a = bm.buffer[row * static_cast<unsigned>(bm.pitch) + col];
                if (a == 0) continue;
                std::uint8_t* p = image.Row(y) + static_cast<std::size_t>(px) * 3;
                // Coverage a mixes colour and background, and 127 rounds to nearest: 255 over 0 at
                // a = 128 gives 128.
                p[0] = static_cast<std::uint8_t>((color.r * a + p[0] * (255 - a) + 127) / 255);
                p[1] = static_cast<std::uint8_t>((color.g * a + p[1] * (255 - a) + 127) / 255);
                p[2] = static_cast<std::uint8_t>((color.b * a + p[2] * (255 - a) + 127) / 255);
            }
        }
        pen += g->advance.x;
    });
}

// Goes down one pixel at a time and stops at 1 even if the text is still too wide.
int SheetFont::FitSize(std::string_view text, int pixelSize, int width) {
    int size = std::max(pixelSize, 1);
    while (size > 1 && Width(text, size) > width) --size;
    return size;
}

std::string DefaultSheetFontPath() { return QET_SHEET_FONT; }

}  // namespace qetm2v
