// What a reader met on its way through a stream that the decoder could not
// make whole, as the library tallies it (IQETm2vDeliveryDamage), and whether
// its index has no random-access entry at all; the same facts, in the same
// words, for every host.
#pragma once

#include <string>

#include "QETm2vFile3.h"

namespace QETHostKit {

struct DamageTally {
    long long damaged = 0;   // pictures delivered damaged
    long long lost = 0;      // pictures passed without the decoder giving them out
    long long rejected = 0;  // compressed frames the decoder refused
    // No random-access entry: the stream can only be read from its start,
    // and nothing in it by time or number.
    bool noEntries = false;

    bool Clean() const { return damaged == 0 && lost == 0 && rejected == 0 && !noEntries; }
    // Another reader's tally over another part of the stream.
    DamageTally& operator+=(const DamageTally& o) {
        damaged += o.damaged;
        lost += o.lost;
        rejected += o.rejected;
        noEntries = noEntries || o.noEntries;
        return *this;
    }
};

// The tally of an open reader now (zeros from a library without it).
DamageTally ReadDamage(IUnknown* reader);

// "12 damaged, 3 rejected by the decoder, no random-access entry": the facts
// that hold, lost pictures left to the caller; empty when there are none.
std::string DamageText(const DamageTally& tally);

}  // namespace QETHostKit
