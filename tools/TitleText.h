// A title band of the tool's pictures (the contact sheet, the chart): facts
// joined by " · " into as few lines as fit, each line shrunk if it must be,
// and text centred in bands.
#pragma once

#include <string>
#include <vector>

#include "tools/RgbImage.h"
#include "tools/SheetFont.h"

namespace qetm2v {

// The baseline that centres digits and capitals (about 0.72 em high) in a
// band of height rows from top.
int CentredBaseline(int top, int height, int size);

// The parts joined into as few lines as fit width pixels at size; a part
// wider than that is a line alone.  At least one line.
std::vector<std::string> WrapTitle(SheetFont& font, const std::vector<std::string>& parts, int size, int width);

// Rows a band of lines at size takes: half a size plus 1.5 sizes a line.
int TitleBandHeight(int size, int lines);

// Draws lines (at most maxLines of them) in the band whose top is at top,
// from x, each shrunk to fit width pixels.
void DrawTitle(SheetFont& font, RgbImage& image, const std::vector<std::string>& lines, int maxLines, int x, int top,
               int size, int width, Rgb color);

}  // namespace qetm2v
