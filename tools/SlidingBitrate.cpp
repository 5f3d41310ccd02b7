/*
 * Computes a bitrate at frame ends in one pass: a running bit total gains each frame as it is
 * reached and loses those that started before the window. The frames must come in order of time,
 * since frames are dropped from the front only.
 */
#include "tools/SlidingBitrate.h"

namespace qetm2v {

std::vector<BitrateSample> SlidingBitrate(const std::vector<SizedFrame>& frames, double windowMs) {
    std::vector<BitrateSample> samples;
    if (frames.empty() || windowMs <= 0) return samples;
    const double start = frames.front().timeMs;
    const double span = frames.back().EndMs() - start;
    if (span < windowMs) {
        double bits = 0;
        for (const SizedFrame& f : frames) bits += 8.0 * static_cast<double>(f.bytes);
        samples.push_back({frames.back().EndMs(), span > 0 ? bits * 1000.0 / span : 0.0});
        return samples;
    }
    // The frames [first, i] started in [end - window, end).
    std::size_t first = 0;
    double bits = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        bits += 8.0 * static_cast<double>(frames[i].bytes);
        const double end = frames[i].EndMs();
        // A frame starting exactly windowMs before end still counts; first < i keeps the newest
        // frame even when it outlasts the window.
        while (first < i && frames[first].timeMs < end - windowMs) {
            bits -= 8.0 * static_cast<double>(frames[first].bytes);
            ++first;
        }
        // With 40 ms frames and a 1000 ms window, the first sample comes at the end of the 25th
        // frame.
        if (end - start >= windowMs) samples.push_back({end, bits * 1000.0 / windowMs});
    }
    return samples;
}

}  // namespace qetm2v
