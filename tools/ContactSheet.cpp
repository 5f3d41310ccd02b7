/*
 * Computes the geometry of a sheet of labelled thumbnails and writes the sheet as a PNG from top
 * to bottom, holding only one row of cells in memory. The order is LayoutSheet, Open, one Add per
 * picture and then Finish. Open writes the title rows, Add draws into the current band and flushes
 * it when the row is full, and Finish writes what remains.
 */
#include "tools/ContactSheet.h"

#include <algorithm>
#include <cmath>

#include "tools/TitleText.h"

namespace qetm2v {

namespace {

constexpr Rgb kBackground{24, 24, 24};
constexpr Rgb kLabelStrip{40, 40, 40};
constexpr Rgb kLabelText{235, 235, 235};
constexpr Rgb kTitleText{250, 250, 250};

}  // namespace

// Each size builds on earlier ones, so the order matters. For 10 pictures in 4 columns, 280 wide:
// rows = 13 / 4 = 3, labelSize = 280 / 14 = 20, labelHeight = 20 + 10 + 2 = 32, width = 4 * 280 +
// 5 * 4 = 1140 and titleSize = 1140 / 48 = 23.
SheetLayout LayoutSheet(int count, int columns, int thumbWidth, int thumbHeight, int titleLines) {
    SheetLayout l;
    l.count = std::max(count, 1);
    // Never more columns than pictures, so a short sheet has no empty columns. The count is raised
    // to at least 1 first, which keeps the clamp's bounds in order.
    l.columns = std::clamp(columns, 1, l.count);
    l.rows = (l.count + l.columns - 1) / l.columns;
    l.thumbWidth = std::max(thumbWidth, 1);
    l.thumbHeight = std::max(thumbHeight, 1);
    l.labelSize = std::clamp(l.thumbWidth / 14, 9, 40);
    l.labelHeight = l.labelSize + l.labelSize / 2 + 2;
    l.gap = 4;
    l.width = l.columns * l.thumbWidth + (l.columns + 1) * l.gap;
    l.titleSize = std::clamp(l.width / 48, 12, 32);
    l.titleLines = std::max(titleLines, 1);
    l.titleHeight = TitleBandHeight(l.titleSize, l.titleLines);
    l.height = l.titleHeight + l.rows * l.CellHeight() + (l.rows + 1) * l.gap;
    return l;
}

// Prefers the num:den aspect, then the coded size, then 4:3. Halving, rounding and doubling gives
// an even height: 250 wide at 16:9 is 140.625, half rounds to 70, so 140.
int ThumbHeight(int thumbWidth, int codedWidth, int codedHeight, long num, long den) {
    double h = num > 0 && den > 0 ? static_cast<double>(thumbWidth) * den / num
               : codedWidth > 0   ? static_cast<double>(thumbWidth) * codedHeight / codedWidth
                                  : thumbWidth * 3.0 / 4.0;
    return std::max(2, static_cast<int>(std::lround(h / 2.0)) * 2);
}

ContactSheetWriter::ContactSheetWriter(const std::string& fontPath) { font_.Load(fontPath); }

// The text width and title size do not depend on titleLines, so a layout made with a provisional
// line count wraps the same as the final one.
std::vector<std::string> ContactSheetWriter::WrapTitle(const std::vector<std::string>& parts,
                                                       const SheetLayout& layout) {
    return qetm2v::WrapTitle(font_, parts, layout.titleSize, layout.width - 2 * layout.gap);
}

bool ContactSheetWriter::Open(const std::string& path, const SheetLayout& layout,
                              const std::vector<std::string>& titleLines) {
    layout_ = layout;
    added_ = bandsWritten_ = 0;
    error_.clear();
    if (!png_.Open(path, layout.width, layout.height)) return false;
    // The title band carries the gap below it, and each cell band carries its own. Together that
    // is titleHeight + rows * CellHeight() + (rows + 1) * gap, exactly the height given to the
    // PNG.
    RgbImage top(layout.width, layout.titleHeight + layout.gap, kBackground);
    DrawTitle(font_, top, titleLines, layout.titleLines, layout.gap, 0, layout.titleSize, layout.width - 2 * layout.gap,
              kTitleText);
    for (int y = 0; y < top.height; ++y)
        if (!png_.WriteRow(top.Row(y))) return false;
    band_ = RgbImage(layout.width, layout.CellHeight() + layout.gap, kBackground);
    return true;
}

bool ContactSheetWriter::Add(const RgbImage& thumb, const std::string& label) {
    if (added_ >= layout_.count) {
        error_ = "more pictures than the sheet has cells";
        return false;
    }
    const int x = layout_.CellX(added_);
    band_.Blit(thumb, x, 0);
    band_.FillRect(x, layout_.thumbHeight, layout_.thumbWidth, layout_.labelHeight, kLabelStrip);
    const int size = font_.FitSize(label, layout_.labelSize, layout_.thumbWidth - 2);
    // The max keeps a label wider than its cell from starting in the cell to the left.
    const int textX = x + std::max(0, (layout_.thumbWidth - font_.Width(label, size)) / 2);
    font_.Draw(band_, textX, CentredBaseline(layout_.thumbHeight, layout_.labelHeight, size), label, size, kLabelText);
    ++added_;
    if (added_ % layout_.columns == 0) return FlushBand();
    return true;
}

bool ContactSheetWriter::FlushBand() {
    for (int y = 0; y < band_.height; ++y)
        if (!png_.WriteRow(band_.Row(y))) return false;
    ++bandsWritten_;
    // A fresh background, so that a last row with fewer pictures does not repeat those of the row
    // above.
    band_ = RgbImage(layout_.width, layout_.CellHeight() + layout_.gap, kBackground);
    return true;
}

bool ContactSheetWriter::Finish() {
    // Writes a partly filled band and then blank ones until the row count promised in Open is
    // reached. With 10 pictures in 4 columns, Add has flushed two bands and this writes the third.
    while (bandsWritten_ < layout_.rows)
        if (!FlushBand()) return false;
    return png_.Finish();
}

}  // namespace qetm2v
