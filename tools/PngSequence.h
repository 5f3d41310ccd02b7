// One PNG file per picture, named from a printf-like pattern such as
// out_%05d.png, numbered from 1.
#pragma once

#include <optional>
#include <string>

#include "tools/DecodedPicture.h"
#include "tools/PictureToRgb.h"

namespace qetm2v {

// The file name for number n: the pattern's one %d (optionally %0Nd, N up to
// 9) replaced by n, "%%" by "%".  Nothing when the pattern does not hold
// exactly one such number.
std::optional<std::string> ExpandPattern(const std::string& pattern, long long n);

class PngSequenceWriter {
public:
    // With aspectNum:aspectDen > 0 (the display aspect), pictures are
    // stretched to square pixels.
    PngSequenceWriter(std::string pattern, long aspectNum, long aspectDen)
        : pattern_(std::move(pattern)), aspectNum_(aspectNum), aspectDen_(aspectDen) {}

    bool Write(const DecodedPicture& picture, std::string* error);
    long long Written() const { return next_ - 1; }

private:
    std::string pattern_;
    long aspectNum_, aspectDen_;
    long long next_ = 1;
    PictureToRgb toRgb_;
};

}  // namespace qetm2v
