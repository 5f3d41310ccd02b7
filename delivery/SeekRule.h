// What each value of the SeekMode property asks of a seek: whether it reads on
// from the entry to the time itself, at which entry it repositions, and
// whether a short step ahead only reads on.  The property stores any value;
// one the modes do not name seeks as Exact does, without the short step.
#pragma once

#include "QETm2vFile3/ComBase.h"
#include "QETm2vFile3/SeekMode.h"
#include "index/EntryAnswer.h"

namespace QETDelivery {

// An exact seek at most this far ahead (ms) skips forward from where the
// reader stands instead of repositioning.
inline constexpr double kExactReadOnMs = 500.0;

struct SeekRule {
    bool exact = true;
    QETIndex::EntrySide side = QETIndex::EntrySide::Before;
    bool shortStepReadsOn = true;
};

constexpr SeekRule SeekRuleFor(LONG seekMode) {
    using QETIndex::EntrySide;
    using qetseek::SeekMode;
    switch (static_cast<SeekMode>(seekMode)) {
        case SeekMode::Exact:
            return {true, EntrySide::Before, true};
        case SeekMode::KeyBefore:
            return {false, EntrySide::Before, false};
        case SeekMode::KeyAtOrAfter:
            return {false, EntrySide::AtOrAfter, false};
    }
    return {true, EntrySide::Before, false};
}

}  // namespace QETDelivery
