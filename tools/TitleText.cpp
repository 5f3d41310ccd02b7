/*
 * Lays out title lines in a band and draws them. WrapTitle packs the parts into lines,
 * TitleBandHeight gives the room they need, and DrawTitle steps by the same 1.5-size line height,
 * so those two must change together.
 */
#include "tools/TitleText.h"

namespace qetm2v {

namespace {

constexpr const char* kTitleDot = " \u00B7 ";

}  // namespace

// Height 30 and size 20 give top + (30 + 14) / 2, a baseline 22 rows below top.
int CentredBaseline(int top, int height, int size) { return top + (height + size * 72 / 100) / 2; }

std::vector<std::string> WrapTitle(SheetFont& font, const std::vector<std::string>& parts, int size, int width) {
    std::vector<std::string> lines;
    for (const std::string& part : parts) {
        if (!lines.empty() && font.Width(lines.back() + kTitleDot + part, size) <= width)
            lines.back() += kTitleDot + part;
        else
            lines.push_back(part);
    }
    // Without parts there is still one empty line, so callers can count on a first element.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

int TitleBandHeight(int size, int lines) { return size / 2 + lines * (size * 3 / 2); }

void DrawTitle(SheetFont& font, RgbImage& image, const std::vector<std::string>& lines, int maxLines, int x, int top,
               int size, int width, Rgb color) {
    const int lineHeight = size * 3 / 2;
    for (int i = 0; i < maxLines && i < static_cast<int>(lines.size()); ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        // A shrunk line keeps its full-size slot and is centred there by its fitted size.
        const int fitted = font.FitSize(line, size, width);
        const int bandTop = top + size / 4 + i * lineHeight;
        font.Draw(image, x, CentredBaseline(bandTop, lineHeight, fitted), line, fitted, color);
    }
}

}  // namespace qetm2v
