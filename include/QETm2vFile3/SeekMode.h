// The values of the reader's SeekMode property, and how far an exact seek
// reads on rather than repositions.  The property stores any value; one not
// named here seeks as Exact does, without reading on.
#pragma once

#include "ComBase.h"

namespace qetseek {

enum class SeekMode : LONG {
    // The picture showing at the time, from the time on.
    Exact = 0,
    // The random-access entry before the time.
    KeyBefore = 1,
    // The random-access entry at or after the time.
    KeyAtOrAfter = 2,
};

// An exact seek at most this far ahead (ms) skips forward from where the
// reader stands instead of repositioning.
inline constexpr double kExactReadOnMs = 500.0;

}  // namespace qetseek
