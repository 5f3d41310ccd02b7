/*
 * Paints the parts of a frame size chart into an image: the grid and axes, a bar for each column
 * and picture type, marks and lines for entries, and the bitrate curve. ChartLayout turns times,
 * byte counts and bitrates into columns, heights and rows, so the functions here hold no scale of
 * their own. BarsByColumn first reduces the frames to the largest size per column and type, and
 * DrawBars paints that result. Later drawing covers earlier drawing, so the order of the calls
 * decides what stays visible.
 */
#include "tools/ChartDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qetm2v {

namespace {

// Entries closer than this on average make the lines a wash.
constexpr double kEntryLineSpacing = 8.0;

// x1 is left out, so an empty or reversed range draws nothing.
void HorizontalLine(RgbImage& image, int x0, int x1, int y, Rgb c) {
    for (int x = x0; x < x1; ++x) image.Set(x, y, c);
}

// y1 is left out, so a bar that ends at PlotBottom() stops just above the axis row.
void VerticalLine(RgbImage& image, int x, int y0, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y) image.Set(x, y, c);
}

// A 2 x 2 brush inside the plot.
void Dot(RgbImage& image, const ChartLayout& l, int x, int y) {
    // Pixels outside the plot are dropped one by one, so at the last column the brush is one pixel
    // wide instead of painting over the frame.
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px >= l.plotLeft && px < l.plotLeft + l.plotWidth && py >= l.plotTop && py < l.PlotBottom())
                image.Set(px, py, kChartBitrate);
        }
}

// Bresenham from (x0, y0) to (x1, y1).
void Segment(RgbImage& image, const ChartLayout& l, int x0, int y0, int x1, int y1) {
    // dy is kept negative, so err sums both distances. From (0, 0) to (3, 1) dx is 3, dy is -1 and
    // err starts at 2; the dots fall on (0, 0), (1, 0), (2, 1) and (3, 1).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Dot(image, l, x0, y0);
        // Tested after the dot, so both ends are painted and a segment of one point still shows.
        if (x0 == x1 && y0 == y1) return;
        // Both tests below use this one value, taken before err changes, so a single pass can step
        // in x and y together for a diagonal move.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

}  // namespace

Rgb TypeColor(char type) {
    switch (type) {
        case 'I':
            return {230, 64, 52};
        case 'P':
            return {64, 128, 236};
        case 'B':
            return {72, 190, 88};
        default:
            return {160, 160, 160};
    }
}

// Any type but I, P and B shares the last index, 3.
int BarTypeIndex(char type) { return type == 'I' ? 0 : type == 'P' ? 1 : type == 'B' ? 2 : 3; }

// The inverse of BarTypeIndex for the four indexes. Index 3 comes back as D, which TypeColor
// paints in its default grey.
char BarType(int index) { return "IPBD"[std::clamp(index, 0, kBarTypes - 1)]; }

std::vector<ColumnBars> BarsByColumn(const std::vector<SizedFrame>& frames, const ChartLayout& layout) {
    std::vector<ColumnBars> columns(static_cast<std::size_t>(layout.plotWidth), ColumnBars{});
    for (const SizedFrame& f : frames) {
        const ColumnSpan span = layout.FrameColumns(f.timeMs, f.durationMs);
        const int t = BarTypeIndex(f.type);
        // A frame counts in each column it spans. Frames of one type that share a column leave
        // their largest, not their sum: 9000 and 12000 bytes give 12000. The index is not checked,
        // so spans must stay within the plot's width.
        for (int c = span.first; c < span.end; ++c) {
            std::int64_t& largest = columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(t)];
            largest = std::max(largest, f.bytes);
        }
    }
    return columns;
}

void DrawGrid(RgbImage& image, const ChartLayout& l) {
    const int right = l.plotLeft + l.plotWidth;
    // Starts one step up, as zero is the axis drawn below. The small allowance keeps the top line
    // when repeated adding overshoots: three steps of 0.1 sum to slightly more than 0.3. The step
    // must be above zero for the loop to end.
    for (double v = l.bytes.step; v <= l.bytes.top * (1 + 1e-9); v += l.bytes.step) {
        const int y = l.PlotBottom() - l.BarHeight(v);
        HorizontalLine(image, l.plotLeft, right, y, kChartGrid);
        HorizontalLine(image, l.plotLeft - l.tick, l.plotLeft, y, kChartAxis);
    }
    // The bitrate scale gets ticks on the right edge only, from zero up, since its steps need not
    // match the grid lines of the byte scale.
    for (double v = 0; v <= l.bits.top * (1 + 1e-9); v += l.bits.step) {
        const int y = static_cast<int>(std::lround(l.BitsRow(v)));
        HorizontalLine(image, right, right + l.tick, std::min(y, l.PlotBottom()), kChartAxis);
    }
    for (double t = 0; t <= l.spanMs; t += l.timeStepMs) {
        const int x = l.plotLeft + static_cast<int>(std::floor(l.Columns(t)));
        VerticalLine(image, x, l.plotTop, l.PlotBottom(), kChartGrid);
        VerticalLine(image, x, l.markTop + l.markHeight, l.markTop + l.markHeight + l.tick, kChartAxis);
    }
    // The axes come after the grid so that they cover it where they meet. The side lines lie just
    // outside the plot's columns and run one row further down to join the bottom axis.
    HorizontalLine(image, l.plotLeft, right, l.PlotBottom(), kChartAxis);
    VerticalLine(image, l.plotLeft - 1, l.plotTop, l.PlotBottom() + 1, kChartAxis);
    VerticalLine(image, right, l.plotTop, l.PlotBottom() + 1, kChartAxis);
}

void DrawEntryLines(RgbImage& image, const ChartLayout& l, const std::vector<SizedFrame>& frames) {
    const auto entries = std::count_if(frames.begin(), frames.end(), [](const SizedFrame& f) { return f.key; });
    // The zero test also guards the division. On a plot 800 wide, 100 entries are 8 columns apart
    // and get lines, while 101 get none.
    if (entries == 0 || l.plotWidth / static_cast<double>(entries) < kEntryLineSpacing) return;
    // In the column before the entry's bar: the gap after the bar before it.
    for (const SizedFrame& f : frames)
        if (f.key)
            VerticalLine(image, l.plotLeft + l.FrameColumns(f.timeMs, f.durationMs).first - 1, l.plotTop,
                         l.PlotBottom(), kChartEntryLine);
}

void DrawBars(RgbImage& image, const ChartLayout& l, const std::vector<ColumnBars>& columns) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Tallest first, so that each shorter bar is painted over the lower part of the taller
        // ones and all stay visible. At equal sizes the stable sort keeps the index order, and the
        // later type shows.
        std::array<int, kBarTypes> order{0, 1, 2, 3};
        const ColumnBars& bars = columns[c];
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return bars[static_cast<std::size_t>(a)] > bars[static_cast<std::size_t>(b)];
        });
        const int x = l.plotLeft + static_cast<int>(c);
        for (int t : order) {
            const int h = l.BarHeight(static_cast<double>(bars[static_cast<std::size_t>(t)]));
            VerticalLine(image, x, l.PlotBottom() - h, l.PlotBottom(), TypeColor(BarType(t)));
        }
    }
}

void DrawMarks(RgbImage& image, const ChartLayout& l, const std::vector<SizedFrame>& frames) {
    // Entries last, so that a GOP mark sharing their column does not hide them.
    for (bool entries : {false, true})
        for (const SizedFrame& f : frames) {
            // The first pass takes GOP starts that are not entries, the second the entries. A
            // frame that is both gets only the triangle.
            if (f.key != entries || !(f.key || f.gopStart)) continue;
            const int x = l.plotLeft + l.FrameColumns(f.timeMs, f.durationMs).first;
            if (!f.key) {
                // A GOP mark fills just the lower half of the strip, which sets it apart from the
                // full-height triangle.
                VerticalLine(image, x, l.markTop + l.markHeight / 2, l.markTop + l.markHeight, kChartGop);
                continue;
            }
            // A triangle pointing up at the entry's column.
            for (int r = 0; r < l.markHeight; ++r)
                HorizontalLine(image, x - r / 2, x + r / 2 + 1, l.markTop + r, kChartEntry);
        }
}

void DrawBitrateLine(RgbImage& image, const ChartLayout& l, const std::vector<BitrateSample>& samples) {
    // Rounds the column down as DrawGrid does for its time lines, so a sample at a labelled time
    // falls on that line.
    const auto point = [&](const BitrateSample& s) {
        // The brush covers the row above the point too, so the line sits on the value.
        return std::make_pair(l.plotLeft + static_cast<int>(std::floor(l.Columns(s.timeMs))),
                              static_cast<int>(std::lround(l.BitsRow(s.bitsPerSecond))) - 1);
    };
    if (samples.size() == 1) {
        // One sample (a stream shorter than the window): its mean over the whole plot.
        const int y = point(samples.front()).second;
        // Segment paints its end point, so the last column is plotWidth - 1.
        Segment(image, l, l.plotLeft, y, l.plotLeft + l.plotWidth - 1, y);
        return;
    }
    // Starts at the second sample, so an empty list draws nothing.
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const auto [x0, y0] = point(samples[i - 1]);
        const auto [x1, y1] = point(samples[i]);
        Segment(image, l, x0, y0, x1, y1);
    }
}

}  // namespace qetm2v
