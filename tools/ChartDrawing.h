// The graphics of the stream chart on an RGB picture: the grid, one bar per
// plot column for each picture type (the largest frame of that type the
// column holds, the tallest drawn behind), the entry and GOP marks, and the
// bitrate as a line.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/ChartLayout.h"
#include "tools/PictureSizes.h"
#include "tools/RgbImage.h"
#include "tools/SlidingBitrate.h"

namespace qetm2v {

inline constexpr Rgb kChartBackground{24, 24, 24};
inline constexpr Rgb kChartGrid{52, 52, 52};
inline constexpr Rgb kChartAxis{120, 120, 120};
inline constexpr Rgb kChartText{235, 235, 235};
inline constexpr Rgb kChartBitrate{255, 200, 40};
inline constexpr Rgb kChartEntry{235, 235, 235};
inline constexpr Rgb kChartEntryLine{72, 72, 72};
inline constexpr Rgb kChartGop{130, 130, 130};

// The colour of a picture type: I red, P blue, B green, D (and unknown) grey.
Rgb TypeColor(char type);

// Picture types in the order the bars are kept: I, P, B, then D and unknown.
inline constexpr int kBarTypes = 4;
int BarTypeIndex(char type);
char BarType(int index);

// The largest frame of each type a plot column holds (0: none).
using ColumnBars = std::array<std::int64_t, kBarTypes>;
std::vector<ColumnBars> BarsByColumn(const std::vector<SizedFrame>& frames, const ChartLayout& layout);

// Horizontal lines at the bytes steps, vertical ones at the time ticks, and
// the axes' tick marks.
void DrawGrid(RgbImage& image, const ChartLayout& layout);

// Faint lines through the plot at the entries, when they lie far enough
// apart to tell; drawn before the bars, which cover them.
void DrawEntryLines(RgbImage& image, const ChartLayout& layout, const std::vector<SizedFrame>& frames);

void DrawBars(RgbImage& image, const ChartLayout& layout, const std::vector<ColumnBars>& columns);

// Under the plot: a triangle at each entry, a half-height tick at each
// other group-of-pictures header.
void DrawMarks(RgbImage& image, const ChartLayout& layout, const std::vector<SizedFrame>& frames);

// Two pixels thick through the samples, clipped to the plot.
void DrawBitrateLine(RgbImage& image, const ChartLayout& layout, const std::vector<BitrateSample>& samples);

}  // namespace qetm2v
