/*
 * Makes numbered PNG files in two steps that can run on different threads. MakePng converts and
 * encodes one picture in memory and touches no shared state, while PngSequenceWriter::Write stores
 * the finished bytes under the next number. The numbers follow the order of the Write calls, so
 * the caller has to make them in picture order.
 */
#include "tools/PngSequence.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/PictureToRgb.h"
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
        // Accepts an optional 0 and one width digit before the d: with n = 7, "%05d" gives 00007
        // and "%3d" pads with spaces. "%12d" is refused, as a second digit stands where the d must
        // be.
        bool zero = j < pattern.size() && pattern[j] == '0';
        if (zero) ++j;
        int width = 0;
        if (j < pattern.size() && pattern[j] >= '1' && pattern[j] <= '9') width = pattern[j++] - '0';
        if (j >= pattern.size() || pattern[j] != 'd') return std::nullopt;
        char digits[32];
        // The pattern itself is not used as a format; its width goes in through the *. A long long
        // takes at most 20 characters and the width is at most 9, so 32 bytes suffice.
        std::snprintf(digits, sizeof digits, zero ? "%0*lld" : "%*lld", width, n);
        out += digits;
        ++numbers;
        // Leaves i on the d, which the loop then steps past.
        i = j;
    }
    // Without a number each picture would overwrite the one before.
    if (numbers != 1) return std::nullopt;
    return out;
}

std::string MakePng(const DecodedPicture& picture, long aspectNum, long aspectDen, std::vector<std::uint8_t>* png) {
    // Only the width is stretched; the height stays, so no lines are resampled vertically.
    const int width = aspectNum > 0 && aspectDen > 0
                          ? SquarePixelWidth(picture.Width(), picture.Height(), aspectNum, aspectDen)
                          : picture.Width();
    // One converter a thread, its scaler kept while the sizes stay.
    thread_local PictureToRgb toRgb;
    RgbImage rgb;
    if (!toRgb.Convert(picture, width, picture.Height(), &rgb)) return "a picture could not be converted to RGB";
    return EncodePng(rgb, png);
}

bool PngSequenceWriter::Write(const std::vector<std::uint8_t>& png, std::string* error) {
    // The pattern is first tested here, so a bad one shows up at the first picture.
    const std::optional<std::string> path = ExpandPattern(pattern_, next_);
    if (!path) {
        *error = "the PNG name needs one frame number, e.g. out_%05d.png";
        return false;
    }
    std::FILE* file = std::fopen(path->c_str(), "wb");
    if (!file) {
        *error = "cannot write " + *path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose stands first so that it runs even after a short write; buffered bytes may fail only
    // at this point.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        *error = "writing " + *path + " failed";
        // No partial file stays behind, and next_ is not advanced, so Written counts complete
        // files only.
        std::remove(path->c_str());
        return false;
    }
    ++next_;
    return true;
}

}  // namespace qetm2v
