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
