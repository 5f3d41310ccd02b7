// Where the parts of the stream chart go: the title band, the legend, the
// plot with a bytes axis on the left and a bitrate axis on the right, the
// strip of entry and GOP marks under it and the time labels at the bottom;
// and how times, sizes and rates map to its pixels.
#pragma once

#include <functional>
#include <string>

namespace qetm2v {

// An axis from 0: grid lines every step, top the value at the plot's top.
struct AxisScale {
    double top = 1;
    double step = 1;
};

// Steps of 1, 2 or 5 times a power of ten, at most maxSteps of them up to max
// (at least one).
AxisScale NiceScale(double max, int maxSteps);

// The time between labelled ticks: the first of 1, 2, 5 ... ms, 1, 2, 5, 10,
// 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6, 12, 24 h ... that is at
// least minMs.
double TimeTickStep(double minMs);

// "0", "25 kB", "2.5 kB": bytes in kB with the decimals the step needs.
std::string BytesLabel(double bytes, double step);
// "0", "4 Mb/s", "750 kb/s": with the decimals the step needs.
std::string BitsLabel(double bitsPerSecond, double step, double top);

// Columns of the plot [first, end) that draw a frame: the columns whose
// centres it covers, or the one its middle falls in when it covers none.
// Bars of four columns or more leave their last one empty, as a gap.
struct ColumnSpan {
    int first = 0;
    int end = 0;
};

struct ChartLayout {
    int width = 0, height = 0;
    int gap = 0;
    int tick = 4;  // axis tick marks, out of the plot
    int titleSize = 0, titleLines = 0, titleHeight = 0;
    int labelSize = 0;  // legend and axis labels
    int legendTop = 0, legendHeight = 0;
    int plotLeft = 0, plotTop = 0, plotWidth = 0, plotHeight = 0;
    int markTop = 0, markHeight = 0;  // under the plot; the time ticks under them
    int timeLabelTop = 0, timeLabelHeight = 0;
    double spanMs = 0;       // the timeline shown, from 0
    double msPerColumn = 1;  // of the plot
    AxisScale bytes, bits;   // left and right axes
    double timeStepMs = 1000;

    // Columns from the plot's left edge to time ms, fractional.
    double Columns(double ms) const { return ms / msPerColumn; }
    ColumnSpan FrameColumns(double startMs, double durationMs) const;
    // Rows a bar of so many bytes takes up from the plot's bottom.
    int BarHeight(double bytes) const;
    // The row of a bitrate, fractional.
    double BitsRow(double bitsPerSecond) const;
    int PlotBottom() const { return plotTop + plotHeight; }  // the first row under the plot
};

// Pixels across text at the label size.
using TextWidth = std::function<int(const std::string& text, int size)>;

// The font size of the title for a chart width wide.
int ChartTitleSize(int width);

// width and height within the tool's bounds; titleLines as the title wraps
// at ChartTitleSize (fewer are kept when they would leave the plot less than
// a third of the height).  maxBytes: the largest frame; maxBits: the highest
// bitrate sample.
ChartLayout LayoutChart(int width, int height, int titleLines, double spanMs, double maxBytes, double maxBits,
                        const TextWidth& textWidth);

}  // namespace qetm2v
