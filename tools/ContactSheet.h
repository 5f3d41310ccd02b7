// A contact sheet: a title line, then pictures in a grid, each with a time
// label in a strip under it, written to PNG one row of pictures at a time.
#pragma once

#include <string>
#include <vector>

#include "tools/PngWriter.h"
#include "tools/RgbImage.h"
#include "tools/SheetFont.h"

namespace qetm2v {

struct SheetLayout {
    int count = 0;    // pictures
    int columns = 0;  // at most count
    int rows = 0;
    int thumbWidth = 0, thumbHeight = 0;
    int labelSize = 0;    // font pixel size of the time labels
    int labelHeight = 0;  // strip under each picture
    int titleSize = 0;    // font pixel size of the title (a line too wide for it is shrunk)
    int titleLines = 1;
    int titleHeight = 0;  // band above the grid: half a size plus 1.5 sizes a line
    int gap = 0;          // around and between cells
    int width = 0, height = 0;

    int CellHeight() const { return thumbHeight + labelHeight; }
    int CellX(int i) const { return gap + (i % columns) * (thumbWidth + gap); }
    // Within the sheet.
    int CellY(int i) const { return titleHeight + gap + (i / columns) * (CellHeight() + gap); }
};

// count >= 1, columns >= 1, thumbWidth and thumbHeight >= 1, titleLines >= 1.
SheetLayout LayoutSheet(int count, int columns, int thumbWidth, int thumbHeight, int titleLines = 1);

// The picture height that keeps display aspect num:den at thumbWidth
// (even, at least 2); from the coded size when the aspect is unknown.
int ThumbHeight(int thumbWidth, int codedWidth, int codedHeight, long num, long den);

class ContactSheetWriter {
public:
    // A font that cannot be loaded leaves the text out (FontError() says why)
    // and is no failure.
    explicit ContactSheetWriter(const std::string& fontPath = DefaultSheetFontPath());
    const std::string& FontError() const { return font_.Error(); }

    // The title's parts joined by " · " into as few lines as fit the sheet's
    // width at the layout's title size; a part wider than that is a line alone.
    std::vector<std::string> WrapTitle(const std::vector<std::string>& parts, const SheetLayout& layout);

    // Writes the title band (layout.titleLines of titleLines) at once.
    bool Open(const std::string& path, const SheetLayout& layout, const std::vector<std::string>& titleLines);
    // The next picture (scaled to the layout's thumbnail size by the caller)
    // and its label.
    bool Add(const RgbImage& thumb, const std::string& label);
    // Leaves the cells that were not given empty.
    bool Finish();
    const std::string& Error() const { return error_.empty() ? png_.Error() : error_; }

private:
    bool FlushBand();

    SheetLayout layout_;
    SheetFont font_;
    PngRowWriter png_;
    RgbImage band_;  // one row of cells and the gap under it
    int added_ = 0;
    int bandsWritten_ = 0;
    std::string error_;
};

}  // namespace qetm2v
