/*
 * Draws the chart's words and legend marks at the places a ChartLayout has already fixed. The axis
 * labels walk the same steps, with the same label functions, as LayoutChart did when it reserved
 * room for them, so a change to the label text or size has to be made in both.
 */
#include "tools/ChartText.h"

#include <algorithm>
#include <cmath>

#include "tools/ChartDrawing.h"
#include "tools/TimeLabel.h"
#include "tools/TitleText.h"

namespace qetm2v {

void DrawChartTitle(SheetFont& font, RgbImage& image, const ChartLayout& l, const std::vector<std::string>& lines) {
    DrawTitle(font, image, lines, l.titleLines, l.gap, 0, l.titleSize, l.width - 2 * l.gap, kChartText);
}

void DrawLegend(SheetFont& font, RgbImage& image, const ChartLayout& l, bool withD, bool perColumn) {
    const int size = l.labelSize;
    const int baseline = CentredBaseline(l.legendTop, l.legendHeight, size);
    const int swatch = size * 3 / 4;
    const int swatchTop = baseline - swatch;
    int x = l.plotLeft;
    const int right = l.width - l.gap;
    // Each item: its mark, drawn at x, then its name; none once one does not fit.
    const auto item = [&](int markWidth, const std::string& name, auto&& mark) {
        const int w = markWidth + size / 3 + font.Width(name, size);
        if (x + w > right) {
            // With x at the edge the test above also fails for the items that follow, so a shorter
            // one cannot slip in after a missing one.
            x = right;
            return;
        }
        mark(x);
        font.Draw(image, x + markWidth + size / 3, baseline, name, size, kChartText);
        x += w + size;
    };
    std::string types = withD ? "IPBD" : "IPB";
    for (char t : types)
        item(swatch, std::string(1, t), [&](int at) { image.FillRect(at, swatchTop, swatch, swatch, TypeColor(t)); });
    item(size * 2, "bitrate over 1 s",
         [&](int at) { image.FillRect(at, swatchTop + swatch / 2 - 1, size * 2, 2, kChartBitrate); });
    item(swatch, "entry", [&](int at) {
        // The rows are 1, 1, 3, 3, 5 pixels wide and so on, which points the triangle up; odd
        // widths keep it centred on one column.
        for (int r = 0; r < swatch; ++r)
            image.FillRect(at + swatch / 2 - r / 2, swatchTop + r, r / 2 * 2 + 1, 1, kChartEntry);
    });
    item(2, "GOP", [&](int at) { image.FillRect(at, swatchTop + swatch / 2, 1, swatch - swatch / 2, kChartGop); });
    if (perColumn) item(0, "(bars: the largest frame of each type in a column)", [](int) {});
}

void DrawAxisLabels(SheetFont& font, RgbImage& image, const ChartLayout& l) {
    const int size = l.labelSize;
    for (double v = 0; v <= l.bytes.top * (1 + 1e-9); v += l.bytes.step) {
        const std::string text = BytesLabel(v, l.bytes.step);
        // BarHeight places the label, so it stands level with the top of a bar of that size.
        const int y = l.PlotBottom() - l.BarHeight(v);
        const int x = l.plotLeft - l.tick - 3 - font.Width(text, size);
        // A box of two label sizes around y centres the text on its grid row.
        font.Draw(image, x, CentredBaseline(y - size, 2 * size, size), text, size, kChartText);
    }
    const int right = l.plotLeft + l.plotWidth + l.tick + 3;
    for (double v = 0; v <= l.bits.top * (1 + 1e-9); v += l.bits.step) {
        const int y = static_cast<int>(std::lround(l.BitsRow(v)));
        font.Draw(image, right, CentredBaseline(y - size, 2 * size, size), BitsLabel(v, l.bits.step, l.bits.top), size,
                  kChartBitrate);
    }
    // Starts well left of the picture so that a first label at x 0 is not skipped.
    int lastEnd = -l.width;
    const int baseline = CentredBaseline(l.timeLabelTop, l.timeLabelHeight, size);
    for (double t = 0; t <= l.spanMs; t += l.timeStepMs) {
        const std::string text = FormatTimeLabel(t);
        const int w = font.Width(text, size);
        const int tick = l.plotLeft + static_cast<int>(std::floor(l.Columns(t)));
        // Labels near the edges are pushed inside the picture. The inner max keeps the upper bound
        // from falling below 0 when the text is wider than the picture, which clamp does not
        // allow.
        const int x = std::clamp(tick - w / 2, 0, std::max(0, l.width - w));
        // The tick step leaves room between labels, but the push inward can bring one too close to
        // its neighbour.
        if (x <= lastEnd + size) continue;
        font.Draw(image, x, baseline, text, size, kChartText);
        lastEnd = x + w;
    }
}

}  // namespace qetm2v
