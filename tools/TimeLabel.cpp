#include "tools/TimeLabel.h"

#include <cmath>
#include <cstdio>

namespace qetm2v {

std::string FormatTimeLabel(double ms) {
    // Beyond about 31,000 years the label would not mean anything anyway.
    long long total = std::isfinite(ms) && ms > 0.0 ? std::llround(std::fmin(ms, 1e15)) : 0;
    const long long millis = total % 1000;
    total /= 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", total / 3600, total / 60 % 60, total % 60, millis);
    return text;
}

}  // namespace qetm2v
