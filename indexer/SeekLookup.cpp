#include "indexer/SeekLookup.h"

#include <cmath>

namespace NM2VIndexer {

namespace {

// The slot of t, or false when t lies beyond every seek table: the slot is
// t / 500 truncated toward zero and taken as unsigned 32-bit, so t <= -500
// (and NaN or huge values) never name a slot.
bool SlotOf(double t, std::uint32_t seekLength, std::uint32_t* slot) {
    double q = std::trunc(t / 500.0);
    if (!(q >= 0.0) || q >= static_cast<double>(seekLength)) return false;
    *slot = static_cast<std::uint32_t>(q);
    return true;
}

// The walk's starting entry, or false when the slot or its entry is missing.
bool StartEntry(const IndexTablesView& index, double t, std::uint32_t* start) {
    std::uint32_t slot;
    if (!SlotOf(t, index.seek.Length(), &slot)) return false;
    std::int64_t s = index.seek[slot];
    if (s < 0 || s >= static_cast<std::int64_t>(index.pts.Length())) return false;
    *start = static_cast<std::uint32_t>(s);
    return true;
}

std::int64_t Answer(const IndexTablesView& index, std::uint32_t chosen, double* pts) {
    if (pts) *pts = index.pts[chosen];
    if (chosen < index.offsets.Length()) return index.offsets[chosen];
    return -1;
}

}  // namespace

std::int64_t FindEntryBefore(const IndexTablesView& index, double t, double* pts) {
    std::uint32_t s;
    if (!StartEntry(index, t, &s)) return -1;
    const double base = index.pts[0];
    std::uint32_t chosen = s;
    for (std::uint32_t i = s; i < index.pts.Length(); ++i) {
        if (index.pts[i] - base >= t) break;
        chosen = i;
    }
    return Answer(index, chosen, pts);
}

std::int64_t FindEntryAtOrAfter(const IndexTablesView& index, double t, double* pts) {
    std::uint32_t s;
    if (!StartEntry(index, t, &s)) return -1;
    const double base = index.pts[0];
    std::uint32_t chosen = s;
    for (std::uint32_t i = s; i < index.pts.Length(); ++i) {
        if (index.pts[i] - base >= t) {
            chosen = i;
            break;
        }
    }
    return Answer(index, chosen, pts);
}

}  // namespace NM2VIndexer
