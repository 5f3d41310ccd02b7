/*
 * Answers the index questions of repositioning by passing them to the indexer, which the state
 * holds behind a pointer to a pointer. Both levels are tested on each call, and without an indexer
 * the answer is false or -1 with the outputs left untouched.
 */
#include "delivery/EntryLookup.h"

#include "indexer/CIndexer.h"

namespace QETDelivery {

bool IndexIsComplete(const DeliveryState& state) {
    return state.indexer && *state.indexer && (*state.indexer)->IsComplete();
}

std::int64_t LookupEntry(const DeliveryState& state, double t, bool atOrAfter, double* pts) {
    if (!state.indexer || !*state.indexer) return -1;
    NM2VIndexer::CIndexer& indexer = **state.indexer;
    return atOrAfter ? indexer.FindEntryAtOrAfter(t, pts) : indexer.FindEntryBefore(t, pts);
}

}  // namespace QETDelivery

namespace QETDelivery {

bool EntryPictureNumber(const DeliveryState& state, std::int64_t offset, std::int64_t* number, std::int64_t* count) {
    return state.indexer && *state.indexer && (*state.indexer)->EntryPictureNumber(offset, number, count);
}

std::int64_t LookupPicture(const DeliveryState& state, std::int64_t n, double* pts, std::int64_t* entryNumber) {
    if (!state.indexer || !*state.indexer) return -1;
    return (*state.indexer)->FindEntryOfPicture(n, pts, entryNumber);
}

bool IndexEntryBounds(const DeliveryState& state, EntryBounds* out) {
    if (!state.indexer || !*state.indexer) return false;
    return (*state.indexer)->WithIndex([&](double, const auto&, const auto& pts, const auto& offsets) {
        // Only rows present in both columns count: with 5 times and 4 offsets, n is 4 and the last
        // entry is row 3.
        const std::uint32_t n = pts.Length() < offsets.Length() ? pts.Length() : offsets.Length();
        if (n == 0) return false;
        out->firstOffset = offsets[0];
        out->lastOffset = offsets[n - 1];
        out->lastPts = pts[n - 1];
        return true;
    });
}

}  // namespace QETDelivery
