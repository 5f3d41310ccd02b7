#include "delivery/PictureLoss.h"

#include <algorithm>

namespace QETDelivery {

void CPictureLoss::Reset() {
    next_ = 0;
    sinceReset_ = 0;
    ended_ = false;
}

std::int64_t CPictureLoss::Reached(std::uint64_t number) {
    // A number below the next one came out late: nothing was lost for it.
    if (number < next_) return 0;
    const auto lost = static_cast<std::int64_t>(number - next_);
    sinceReset_ += lost;
    next_ = number + 1;
    return lost;
}

std::int64_t CPictureLoss::Ended(std::uint64_t shown) {
    if (ended_) return 0;
    ended_ = true;
    const std::int64_t lost = shown > next_ ? static_cast<std::int64_t>(shown - next_) : 0;
    sinceReset_ += lost;
    next_ = std::max(next_, shown);
    return lost;
}

}  // namespace QETDelivery
