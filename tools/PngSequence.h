// One PNG file per picture, named from a printf-like pattern such as
// out_%05d.png, numbered from 1: each picture made into a PNG's bytes on
// whatever thread decoded it (MakePng), the files written in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/DecodedPicture.h"

namespace qetm2v {

// The file name for number n: the pattern's one %d (optionally %0Nd, N up to
// 9) replaced by n, "%%" by "%".  Nothing when the pattern does not hold
// exactly one such number.
std::optional<std::string> ExpandPattern(const std::string& pattern, long long n);

// The picture as the bytes of an RGB PNG, stretched to square pixels when
// aspectNum:aspectDen > 0 (the display aspect); "" or why not.
std::string MakePng(const DecodedPicture& picture, long aspectNum, long aspectDen, std::vector<std::uint8_t>* png);

class PngSequenceWriter {
public:
    explicit PngSequenceWriter(std::string pattern) : pattern_(std::move(pattern)) {}

    // The next file, holding png.
    bool Write(const std::vector<std::uint8_t>& png, std::string* error);
    long long Written() const { return next_ - 1; }

private:
    std::string pattern_;
    long long next_ = 1;
};

}  // namespace qetm2v
