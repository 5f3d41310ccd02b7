// The index questions that repositioning asks: is the index complete, and
// which random-access entry serves a time.
#pragma once

#include <cstdint>

#include "delivery/DeliveryState.h"

namespace QETDelivery {

bool IndexIsComplete(const DeliveryState& state);

// Byte offset of the entry before t (or, with atOrAfter, at or after t) and
// its presentation time as held in the index; -1 when there is none.
std::int64_t LookupEntry(const DeliveryState& state, double t, bool atOrAfter, double* pts);

struct EntryBounds {
    std::int64_t firstOffset = -1;
    std::int64_t lastOffset = -1;
    double lastPts = 0.0;
};

// Picture number of the entry at offset and the stream's picture count;
// false when the index has no picture numbers.
bool EntryPictureNumber(const DeliveryState& state, std::int64_t offset, std::int64_t* number, std::int64_t* count);
// Offset and presentation time of the entry holding picture n, with that
// entry's own picture number; -1 when there is none.
std::int64_t LookupPicture(const DeliveryState& state, std::int64_t n, double* pts, std::int64_t* entryNumber);

// The index's first and last entries; false when it has none.
bool IndexEntryBounds(const DeliveryState& state, EntryBounds* out);

}  // namespace QETDelivery
