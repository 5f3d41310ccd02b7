/*
 * Writes pictures as numbered PNG files. Each write expands the name pattern with the current
 * number, converts the picture to RGB at its own height and hands the image to the PNG writer. The
 * number and the converter's scaler carry over from one call to the next.
 */
#include "tools/PngSequence.h"

#include <cstdio>

#include "tools/PngWriter.h"

namespace qetm2v {

std::optional<std::string> ExpandPattern(const std::string& pattern, long long n) {
    std::string out;
    int numbers = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool zero = j < pattern.size() && pattern[j] == '0';
        if (zero) ++j;
        int width = 0;
        // At most one width digit is taken, so "%12d" finds '2' where 'd' must stand and is
        // refused.
        if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9') width = pattern[j++] - '0';
        if (j >= pattern.size() || pattern[j] != 'd') return std::nullopt;
        char digits[32];
        // The width is passed through '*': with n = 7, "%05d" gives 00007, "%5d" pads with spaces
        // and "%d" (width 0) gives 7.
        std::snprintf(digits, sizeof digits, zero ? "%0*lld" : "%*lld", width, n);
        out += digits;
        ++numbers;
        i = j;
    }
    if (numbers != 1) return std::nullopt;
    return out;
}

bool PngSequenceWriter::Write(const DecodedPicture& picture, std::string* error) {
    const std::optional<std::string> path = ExpandPattern(pattern_, next_);
    if (!path) {
        *error = "the PNG name needs one frame number, e.g. out_%05d.png";
        return false;
    }
    const int width = aspectNum_ > 0 && aspectDen_ > 0
                          ? SquarePixelWidth(picture.Width(), picture.Height(), aspectNum_, aspectDen_)
                          : picture.Width();
    RgbImage rgb;
    if (!toRgb_.Convert(picture, width, picture.Height(), &rgb)) {
        *error = "a picture could not be converted to RGB";
        return false;
    }
    if (std::string failure = WritePng(*path, rgb); !failure.empty()) {
        *error = failure;
        return false;
    }
    // Advances only after the file is complete, so Written() counts finished files and a failed
    // number is used again by the next call.
    ++next_;
    return true;
}

}  // namespace qetm2v
