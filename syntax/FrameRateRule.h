// The frame-rate rule of the index: the first valid frame_rate_code (1..8)
// fixes the rate for good; before it, and for codes 0 and 9..15, pictures
// last 40 ms (25 fps).  Frame durations from the stream parser follow the same
// rule so that frame times add up to index times.
#pragma once

#include "syntax/FrameRate.h"

namespace QETSyntax {

class FrameRateRule {
public:
    // The frame_rate_code of a sequence header; ignored once a valid one was seen.
    void OnSequenceHeader(unsigned code) {
        if (valid_) return;
        valid_ = QETSyntax::IsValidFrameRateCode(code);
        duration_ = 1000.0 / QETSyntax::FrameRateForCode(code);
    }
    bool Valid() const { return valid_; }
    double FrameDuration() const { return duration_; }

private:
    bool valid_ = false;
    double duration_ = QETSyntax::kDefaultFrameDuration;
};

}  // namespace QETSyntax
