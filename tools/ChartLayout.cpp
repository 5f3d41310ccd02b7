/*
 * Turns a picture size, a span of time and the highest values into the pixel geometry of the
 * chart, and converts times and values to pixels with it. LayoutChart settles the heights first,
 * because the plot's height decides how many axis steps fit. The widest labels of those axes then
 * leave the plot's width, which in turn gives the time per column and the tick spacing. The
 * ChartLayout methods work on the finished numbers, so they need a layout that has been filled in.
 */
#include "tools/ChartLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/TimeLabel.h"
#include "tools/TitleText.h"

namespace qetm2v {

namespace {

// Decimals that show a step of this size in the unit.
int DecimalsFor(double step) { return step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3; }

std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

AxisScale NiceScale(double max, int maxSteps) {
    maxSteps = std::max(maxSteps, 1);
    // A maximum of zero, below zero, infinite or NaN gives a plain axis from 0 to 1, so the
    // logarithm below gets a positive number and dividing by top stays defined.
    if (!(max > 0) || !std::isfinite(max)) return {1, 1};
    const double raw = max / maxSteps;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // For max 230 and 4 steps, raw is 57.5 and power 10; 10, 20 and 50 are too small, so the step
    // is 100. The factor just under 1 in the test accepts a step that falls short of raw only by
    // rounding.
    double step = power * 10;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (power * m >= raw * (1 - 1e-12)) {
            step = power * m;
            break;
        }
    // The top is the first whole step at or above max: 230 with a step of 100 gives 300.
    return {std::max(1.0, std::ceil(max / step * (1 - 1e-12))) * step, step};
}

double TimeTickStep(double minMs) {
    static const double kSteps[] = {1,      2,      5,       10,      20,      50,       100,      200,      500,
                                    1000,   2000,   5000,    10000,   15000,   30000,    60000,    120000,   300000,
                                    600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000};
    for (double s : kSteps)
        if (s >= minMs) return s;
    // Beyond a day: whole days.
    return std::ceil(minMs / 86400000.0) * 86400000.0;
}

std::string BytesLabel(double bytes, double step) {
    if (bytes == 0) return "0";
    // The step sets the decimals, not the value, so the labels of an axis match: with a step of
    // 500, 2500 reads 2.5 kB and 3000 reads 3.0 kB.
    return Number(bytes / 1000.0, DecimalsFor(step / 1000.0)) + " kB";
}

std::string BitsLabel(double bitsPerSecond, double step, double top) {
    if (bitsPerSecond == 0) return "0";
    // The unit follows the axis's top, so one axis does not mix units: under a top of 2000000,
    // 500000 with that same step reads 0.5 Mb/s.
    const bool mega = top >= 1e6;
    const double unit = mega ? 1e6 : 1e3;
    return Number(bitsPerSecond / unit, DecimalsFor(step / unit)) + (mega ? " Mb/s" : " kb/s");
}

ColumnSpan ChartLayout::FrameColumns(double startMs, double durationMs) const {
    const double x0 = Columns(startMs), x1 = Columns(startMs + durationMs);
    // Rounding both edges picks the columns whose centres lie between them: 2.4 to 5.6 gives
    // columns 2 to 5, end 6. That is four columns, so end drops to 5 for the gap.
    ColumnSpan s{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(x1))};
    if (s.end <= s.first) {
        // Both edges rounded to the same column, as 3.1 and 3.4 do; the middle, 3.25, picks column
        // 3.
        s.first = static_cast<int>(std::floor((x0 + x1) / 2));
        s.end = s.first + 1;
    } else if (s.end - s.first >= 4) {
        --s.end;
    }
    // Frames reaching past the timeline are held inside the plot, and at least one column is left.
    // This relies on plotWidth being 1 or more.
    s.first = std::clamp(s.first, 0, plotWidth - 1);
    s.end = std::clamp(s.end, s.first + 1, plotWidth);
    return s;
}

int ChartLayout::BarHeight(double value) const {
    if (!(value > 0)) return 0;
    // At least one row, so a tiny frame still shows beside a huge one.
    const long h = std::lround(value / bytes.top * plotHeight);
    return static_cast<int>(std::clamp<long>(h, 1, plotHeight));
}

double ChartLayout::BitsRow(double bitsPerSecond) const {
    return PlotBottom() - std::clamp(bitsPerSecond / bits.top, 0.0, 1.0) * plotHeight;
}

int ChartTitleSize(int width) { return std::clamp(width / 64, 12, 24); }

ChartLayout LayoutChart(int width, int height, int titleLines, double spanMs, double maxBytes, double maxBits,
                        const TextWidth& textWidth) {
    ChartLayout l;
    l.width = width;
    l.height = height;
    l.gap = 8;
    l.titleSize = ChartTitleSize(width);
    l.labelSize = std::clamp(std::min(width / 90, height / 36), 10, 16);
    l.legendHeight = l.labelSize * 2;
    l.markHeight = std::max(6, l.labelSize * 3 / 4);
    l.timeLabelHeight = l.labelSize * 2;
    // Half a label above the plot for its top grid label.
    const int above = l.legendHeight + l.labelSize / 2;
    const int below = 2 + l.markHeight + l.tick + l.timeLabelHeight + l.gap / 2;
    l.titleLines = std::max(titleLines, 1);
    while (l.titleLines > 1 && height - TitleBandHeight(l.titleSize, l.titleLines) - above - below < height / 3)
        --l.titleLines;
    l.titleHeight = TitleBandHeight(l.titleSize, l.titleLines);
    l.legendTop = l.titleHeight;
    l.plotTop = l.legendTop + above;
    l.plotHeight = std::max(1, height - l.plotTop - below);
    l.markTop = l.PlotBottom() + 2;
    l.timeLabelTop = l.markTop + l.markHeight + l.tick;

    // One step for every three label heights at most: 300 rows with labels of size 10 allow 10
    // steps.
    const int steps = std::max(2, l.plotHeight / (l.labelSize * 3));
    l.bytes = NiceScale(maxBytes, steps);
    l.bits = NiceScale(maxBits, steps);
    int left = 0, right = 0;
    // Adding the step again and again gathers rounding error; the small allowance keeps the top
    // label from being missed.
    for (double v = 0; v <= l.bytes.top * (1 + 1e-9); v += l.bytes.step)
        left = std::max(left, textWidth(BytesLabel(v, l.bytes.step), l.labelSize));
    for (double v = 0; v <= l.bits.top * (1 + 1e-9); v += l.bits.step)
        right = std::max(right, textWidth(BitsLabel(v, l.bits.step, l.bits.top), l.labelSize));
    l.plotLeft = l.gap + left + l.tick + 2;
    l.plotWidth = std::max(1, width - l.plotLeft - right - l.tick - 2 - l.gap);

    // An empty timeline counts as 1 ms, since Columns divides by msPerColumn.
    l.spanMs = spanMs > 0 ? spanMs : 1;
    l.msPerColumn = l.spanMs / l.plotWidth;
    const int timeLabel = textWidth(FormatTimeLabel(l.spanMs), l.labelSize);
    // A label's width plus two label sizes of space, turned into time: 90 pixels at size 10 and 20
    // ms per column need 2200 ms, so the ticks come every 5000 ms.
    l.timeStepMs = TimeTickStep((timeLabel + 2 * l.labelSize) * l.msPerColumn);
    return l;
}

}  // namespace qetm2v
