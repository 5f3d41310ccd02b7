/*
 * Draws short labels as filled squares from glyphs packed into 15-bit numbers. TextWidth and
 * DrawText both take a character's width from GlyphColumns, so a measured label and a drawn one
 * agree.
 */
#include "tools/BitmapFont.h"

#include <cstdint>

namespace qetm2v {

namespace {

// 15 bits per glyph, three per row, top row in the highest bits.
constexpr std::uint16_t kDigits[10] = {
    0b111'101'101'101'111,  // 0
    0b010'110'010'010'111,  // 1
    0b111'001'111'100'111,  // 2
    0b111'001'011'001'111,  // 3
    0b101'101'111'001'001,  // 4
    0b111'100'111'001'111,  // 5
    0b111'100'111'101'111,  // 6
    0b111'001'001'010'010,  // 7
    0b111'101'111'101'111,  // 8
    0b111'101'111'001'111,  // 9
};
constexpr std::uint16_t kColon = 0b000'010'000'010'000;
constexpr std::uint16_t kPoint = 0b000'000'000'000'010;

// Glyphs that use only the middle column are drawn one column wide.
constexpr std::uint16_t kOuterColumns = 0b101'101'101'101'101;

// Returns false for a character without a glyph and then leaves bits as it was.
bool GlyphOf(char c, std::uint16_t* bits) {
    if (c >= '0' && c <= '9') *bits = kDigits[c - '0'];
    else if (c == ':') *bits = kColon;
    else if (c == '.') *bits = kPoint;
    else return false;
    return true;
}

int GlyphColumns(char c) {
    std::uint16_t bits = 0;
    if (!GlyphOf(c, &bits)) return 3;
    return (bits & kOuterColumns) ? 3 : 1;
}

}  // namespace

int TextWidth(std::string_view text, int scale) {
    int columns = 0;
    for (char c : text) columns += GlyphColumns(c) + 1;
    // The loop counts a gap after each character, and the last one is dropped. "1:23" at scale 2
    // has 4 + 2 + 4 + 4 = 14 columns, less one, so 26 pixels.
    return columns > 0 ? (columns - 1) * scale : 0;
}

void DrawText(RgbImage& image, int x, int y, std::string_view text, int scale, Rgb color) {
    for (char c : text) {
        std::uint16_t bits = 0;
        const int columns = GlyphColumns(c);
        if (GlyphOf(c, &bits)) {
            // A narrow glyph is read from the middle column but drawn at x. For ':' in row 1 the
            // bit is 14 - 3 - 1 = 10, which is set.
            const int first = columns == 1 ? 1 : 0;
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int col = 0; col < columns; ++col)
                    if ((bits >> (14 - row * 3 - (first + col))) & 1)
                        image.FillRect(x + col * scale, y + row * scale, scale, scale, color);
        }
        // Advances for a missing glyph too, which leaves the blank.
        x += (columns + 1) * scale;
    }
}

}  // namespace qetm2v
