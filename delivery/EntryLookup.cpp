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
        const std::uint32_t n = pts.Length() < offsets.Length() ? pts.Length() : offsets.Length();
        if (n == 0) return false;
        out->firstOffset = offsets[0];
        out->lastOffset = offsets[n - 1];
        out->lastPts = pts[n - 1];
        return true;
    });
}

std::int64_t EntryIndexAt(const DeliveryState& state, std::int64_t offset) {
    if (!state.indexer || !*state.indexer) return -1;
    return (*state.indexer)->WithIndex([&](double, const auto&, const auto&, const auto& offsets) -> std::int64_t {
        std::uint32_t lo = 0, hi = offsets.Length();
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (offsets[mid] < offset) lo = mid + 1; else hi = mid;
        }
        return lo < offsets.Length() && offsets[lo] == offset ? lo : -1;
    });
}

bool IndexEntrySpans(const DeliveryState& state, EntrySpanTable* out) {
    out->ms.clear();
    out->pictures.clear();
    if (!state.indexer || !*state.indexer) return false;
    NM2VIndexer::PictureNumberTable numbers;
    (*state.indexer)->CopyPictureNumbers(numbers);
    return (*state.indexer)->WithIndex([&](double duration, const auto&, const auto& pts, const auto&) {
        const std::uint32_t n = pts.Length();
        if (n == 0 || numbers.Length() != n + 1) return false;
        const double end = pts[0] + duration;
        for (std::uint32_t i = 0; i < n; ++i) {
            out->ms.push_back((i + 1 < n ? pts[i + 1] : end) - pts[i]);
            out->pictures.push_back(numbers[i + 1] - numbers[i]);
        }
        return true;
    });
}

}  // namespace QETDelivery
