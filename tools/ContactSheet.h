// A contact sheet: a title line, then pictures in a grid, each with a time
// label in a strip under it, written to PNG one row of pictures at a time.
#pragma once

#include <string>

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
    int titleSize = 0;    // font pixel size of the title (shrunk to fit the width when drawn)
    int titleHeight = 0;  // band above the grid
    int gap = 0;          // around and between cells
    int width = 0, height = 0;

    int CellHeight() const { return thumbHeight + labelHeight; }
    int CellX(int i) const { return gap + (i % columns) * (thumbWidth + gap); }
    // Within the sheet.
    int CellY(int i) const { return titleHeight + gap + (i / columns) * (CellHeight() + gap); }
};

// count >= 1, columns >= 1, thumbWidth and thumbHeight >= 1.
SheetLayout LayoutSheet(int count, int columns, int thumbWidth, int thumbHeight);

// The picture height that keeps display aspect num:den at thumbWidth
// (even, at least 2); from the coded size when the aspect is unknown.
int ThumbHeight(int thumbWidth, int codedWidth, int codedHeight, long num, long den);

class ContactSheetWriter {
public:
    // Writes the title band at once.  A font that cannot be loaded leaves the
    // text out (FontError() says why) and is no failure.
    bool Open(const std::string& path, const SheetLayout& layout, const std::string& title,
              const std::string& fontPath = DefaultSheetFontPath());
    const std::string& FontError() const { return font_.Error(); }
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
