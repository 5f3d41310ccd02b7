// Text on the contact sheet, drawn with FreeType from a TrueType font file
// (DejaVu Sans from fonts-dejavu-core unless the build chose another).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tools/RgbImage.h"

namespace qetm2v {

class SheetFont {
public:
    SheetFont();
    ~SheetFont();
    SheetFont(const SheetFont&) = delete;
    SheetFont& operator=(const SheetFont&) = delete;

    // False (with Error()) when FreeType or the font cannot be loaded; the
    // font then measures and draws nothing.
    bool Load(const std::string& path);
    bool Loaded() const;
    const std::string& Error() const { return error_; }

    // Pixels across UTF-8 text at a pixel size (the em height).
    int Width(std::string_view text, int pixelSize);
    // Draws text with its baseline at y, starting at x, blended onto image.
    void Draw(RgbImage& image, int x, int baseline, std::string_view text, int pixelSize, Rgb color);
    // The largest size up to pixelSize at which text fits in width pixels (at least 1).
    int FitSize(std::string_view text, int pixelSize, int width);

private:
    struct Face;
    std::unique_ptr<Face> face_;
    std::string error_;
};

// The path built in (QET_SHEET_FONT).
std::string DefaultSheetFontPath();

}  // namespace qetm2v
