// The frame rates that a sequence header's frame_rate_code stands for.  The
// index scan and the stream parser both read them from here, so that frame
// times add up to index times.
#pragma once

namespace QETSyntax {

// Before any valid code is read, and for every invalid one.
inline constexpr double kDefaultFrameRate = 25.0;
inline constexpr double kDefaultFrameDuration = 40.0;  // ms, 1000.0 / 25.0

constexpr bool IsValidFrameRateCode(unsigned code) noexcept { return code >= 1 && code <= 8; }

// Frames per second for a 4-bit frame_rate_code; invalid codes give the default.
constexpr double FrameRateForCode(unsigned code) noexcept {
    switch (code) {
        case 1:
            return 24000.0 / 1001.0;
        case 2:
            return 24.0;
        case 3:
            return 25.0;
        case 4:
            return 30000.0 / 1001.0;
        case 5:
            return 30.0;
        case 6:
            return 50.0;
        case 7:
            return 60000.0 / 1001.0;
        case 8:
            return 60.0;
        default:
            return kDefaultFrameRate;
    }
}

struct FrameRateRatio {
    long long num = 25;
    long long den = 1;
};

// The same rates as exact fractions.
constexpr FrameRateRatio FrameRateRatioForCode(unsigned code) noexcept {
    switch (code) {
        case 1:
            return {24000, 1001};
        case 2:
            return {24, 1};
        case 4:
            return {30000, 1001};
        case 5:
            return {30, 1};
        case 6:
            return {50, 1};
        case 7:
            return {60000, 1001};
        case 8:
            return {60, 1};
        default:
            return {25, 1};
    }
}

// The fraction whose frame duration (1000 / rate) is exactly `duration`, as
// FrameRateForCode's rates give it; false for any other duration.
inline bool FrameRateRatioForDuration(double duration, FrameRateRatio* out) noexcept {
    for (unsigned code = 1; code <= 8; ++code) {
        if (1000.0 / FrameRateForCode(code) == duration) {
            *out = FrameRateRatioForCode(code);
            return true;
        }
    }
    return false;
}

}  // namespace QETSyntax
