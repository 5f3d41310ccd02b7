/*
 * Follows the furthest picture end reached on the timeline, adds up the stretches no picture
 * covered, and turns spans into picture counts for a one-line summary.
 */
#include "tools/DeliveryTally.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qetm2v {

DeliveryTally::DeliveryTally(double periodMs, double startMs)
    // Times are sums of durations: allow rounding, never a whole picture.
    : periodMs_(periodMs), tolerance_(periodMs > 0 ? periodMs / 4 : 1.0), lastEnd_(startMs) {}

void DeliveryTally::Picture(double timeMs, double durationMs) {
    // At a 40 ms period the tolerance is 10 ms: after an end at 400, a picture at 405 adds
    // nothing, one at 480 adds 80.
    if (timeMs > lastEnd_ + tolerance_) gapMs_ += timeMs - lastEnd_;
    lastEnd_ = std::max(lastEnd_, timeMs + std::max(durationMs, 0.0));
    ++delivered_;
}

long DeliveryTally::PicturesIn(double spanMs) const {
    if (spanMs <= tolerance_) return 0;
    return periodMs_ > 0 ? std::max(1L, std::lround(spanMs / periodMs_)) : 1L;
}

std::string DeliveryTally::SummaryLine(const std::string& file, double codedSeen, long lost) const {
    std::string line = "qetm2v: " + file + ": " + std::to_string(delivered_) +
                       (delivered_ == 1 ? " picture delivered" : " pictures delivered");
    if (codedSeen >= 0) {
        char coded[64];
        std::snprintf(coded, sizeof coded, "%g", std::round(codedSeen * 2) / 2);
        line += std::string(", ") + coded + " coded pictures seen";
    }
    // The larger count is taken, not the sum, so a loss known to both sides is not counted twice.
    const long long missing = std::max<long long>(lost, damage_.lost);
    if (missing > 0) line += ", about " + std::to_string(missing) + " lost";
    if (const std::string damage = QETHostKit::DamageText(damage_); !damage.empty()) line += ", " + damage;
    return line;
}

}  // namespace qetm2v
