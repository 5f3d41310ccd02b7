// The frame-rate rule of the index: the first valid frame_rate_code (1..8)
// fixes the rate for good; before it, and for codes 0 and 9..15, pictures
// last 40 ms (25 fps).  Frame durations from the stream parser follow the same
// rule so that frame times add up to index times.
#pragma once

#include <cstdint>

namespace QETMedia {

// Frames per second for frame_rate_code, 25.0 for an invalid code.
inline double FrameRateForCode(unsigned code) {
    switch (code) {
        case 1: return 24000.0 / 1001.0;
        case 2: return 24.0;
        case 3: return 25.0;
        case 4: return 30000.0 / 1001.0;
        case 5: return 30.0;
        case 6: return 50.0;
        case 7: return 60000.0 / 1001.0;
        case 8: return 60.0;
        default: return 25.0;
    }
}

inline bool IsValidFrameRateCode(unsigned code) { return code >= 1 && code <= 8; }

class FrameRateRule {
public:
    // The frame_rate_code of a sequence header; ignored once a valid one was seen.
    void OnSequenceHeader(unsigned code) {
        if (valid_) return;
        rate_ = FrameRateForCode(code);
        valid_ = IsValidFrameRateCode(code);
        duration_ = 1000.0 / rate_;
    }
    bool Valid() const { return valid_; }
    double Rate() const { return rate_; }
    double FrameDuration() const { return duration_; }

private:
    bool valid_ = false;
    double rate_ = 25.0;
    double duration_ = 40.0;
};

}  // namespace QETMedia
