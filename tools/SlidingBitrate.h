// The bitrate over a sliding window of the timeline: at the end of each
// frame, the bits of the frames that started in the window before it.
#pragma once

#include <vector>

#include "tools/PictureSizes.h"

namespace qetm2v {

inline constexpr double kBitrateWindowMs = 1000.0;

struct BitrateSample {
    double timeMs = 0;  // the window's end
    double bitsPerSecond = 0;
};

// Samples from the first full window on, one per frame ending there; frames
// that span less than a window all told give one sample, their mean rate.
std::vector<BitrateSample> SlidingBitrate(const std::vector<SizedFrame>& frames, double windowMs = kBitrateWindowMs);

}  // namespace qetm2v
