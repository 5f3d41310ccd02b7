// The words of the stream chart, in the sheet font: the title band, the
// legend line and the labels of the bytes, bitrate and time axes.
#pragma once

#include <string>
#include <vector>

#include "tools/ChartLayout.h"
#include "tools/RgbImage.h"
#include "tools/SheetFont.h"

namespace qetm2v {

void DrawChartTitle(SheetFont& font, RgbImage& image, const ChartLayout& layout, const std::vector<std::string>& lines);

// Swatches and names: the picture types (D only when the stream has D
// pictures), the bitrate line, entry and GOP marks; and, when columns hold
// several frames, that a bar is the largest of its type there.
void DrawLegend(SheetFont& font, RgbImage& image, const ChartLayout& layout, bool withD, bool perColumn);

// Sizes left of the plot, bitrates right of it, times (hh:mm:ss.mmm) under
// the marks; a time label that would touch the one before it is left out.
void DrawAxisLabels(SheetFont& font, RgbImage& image, const ChartLayout& layout);

}  // namespace qetm2v
