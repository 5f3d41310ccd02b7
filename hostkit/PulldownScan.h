// The pulldown a stream's flags make: how many of its pictures follow a
// regular 3:2 cadence (repeat_first_field on every other frame picture in
// display order).  Read from the file's bytes by the host itself.
#pragma once

#include <string>

namespace QETHostKit {

struct PulldownFacts {
    long pictures = 0;   // shown pictures (a field pair counts once)
    long repeated = 0;   // frame pictures with repeat_first_field
    long inCadence = 0;  // pictures whose repeat_first_field differs from the one before
    double FilmShare() const { return pictures > 0 ? static_cast<double>(inCadence) / pictures : 0.0; }
};

// False when the file cannot be read.
bool ScanPulldown(const std::string& path, PulldownFacts* facts);

// "3:2 soft telecine, 99.6 % film" or "none".
std::string PulldownText(const PulldownFacts& facts);

}  // namespace QETHostKit
