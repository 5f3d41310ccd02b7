// A tiny built-in bitmap font for time labels: the digits, ':' and '.', each
// glyph 3 pixels wide and 5 high, drawn at any whole-number scale.
#pragma once

#include <string_view>

#include "tools/RgbImage.h"

namespace qetm2v {

constexpr int kGlyphHeight = 5;

// Pixels across text drawn at scale (glyphs plus one column of space between them).
int TextWidth(std::string_view text, int scale);

// Draws text with its top left corner at (x, y).  Characters without a glyph
// leave a blank of a digit's width.
void DrawText(RgbImage& image, int x, int y, std::string_view text, int scale, Rgb color);

}  // namespace qetm2v
