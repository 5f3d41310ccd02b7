// The values of the reader's SeekMode property.  The property stores any
// value; one not named here seeks as Exact does, without its short step.
#pragma once

#include "ComBase.h"

namespace qetseek {

enum class SeekMode : LONG {
    // The picture showing at the time, from the time on; a short step ahead
    // reads on from where the reader stands.
    Exact = 0,
    // The random-access entry before the time.
    KeyBefore = 1,
    // The random-access entry at or after the time.
    KeyAtOrAfter = 2,
};

}  // namespace qetseek
