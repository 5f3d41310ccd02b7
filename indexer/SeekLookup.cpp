#include "indexer/SeekLookup.h"

#include <algorithm>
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

// The entry (an index of the PTS table) that the walk of `side` chooses.
bool Choose(const IndexTablesView& index, double t, EntrySide side, std::uint32_t* chosen) {
    std::uint32_t s;
    if (!StartEntry(index, t, &s)) return false;
    const double base = index.pts[0];
    *chosen = s;
    for (std::uint32_t i = s; i < index.pts.Length(); ++i) {
        const bool reached = index.pts[i] - base >= t;
        if (side == EntrySide::Before) {
            if (reached) break;
            *chosen = i;
        } else if (reached) {
            *chosen = i;
            break;
        }
    }
    return true;
}

bool Numbered(const IndexTablesView& index) {
    const std::uint32_t n = index.offsets.Length();
    return index.numbers && n > 0 && index.numbers->Length() == n + 1;
}

IndexEntry EntryOf(const IndexTablesView& index, std::uint32_t i) {
    IndexEntry entry;
    if (i >= index.pts.Length() || i >= index.offsets.Length()) return entry;
    entry.offset = index.offsets[i];
    entry.pts = index.pts[i];
    entry.position = i;
    if (Numbered(index)) entry.pictureNumber = (*index.numbers)[i];
    return entry;
}

// An answer with what it tells of the index around the entry, and no entry yet.
EntryAnswer Around(const IndexTablesView& index) {
    EntryAnswer answer;
    const std::uint32_t n = std::min(index.pts.Length(), index.offsets.Length());
    if (n > 0) answer.last = EntryOf(index, n - 1);
    if (Numbered(index)) answer.pictureCount = (*index.numbers)[index.offsets.Length()];
    return answer;
}

}  // namespace

EntryAnswer EntryFor(const IndexTablesView& index, double t, EntrySide side) {
    EntryAnswer answer = Around(index);
    if (std::uint32_t chosen; Choose(index, t, side, &chosen)) answer.entry = EntryOf(index, chosen);
    return answer;
}

EntryAnswer EntryAt(const IndexTablesView& index, std::int64_t position) {
    EntryAnswer answer = Around(index);
    if (position >= 0 && position < static_cast<std::int64_t>(index.offsets.Length()))
        answer.entry = EntryOf(index, static_cast<std::uint32_t>(position));
    return answer;
}

EntryAnswer EntryOfPicture(const IndexTablesView& index, std::int64_t number) {
    EntryAnswer answer = Around(index);
    const std::uint32_t n = index.offsets.Length();
    if (!Numbered(index) || index.pts.Length() != n) return answer;
    const PictureNumberTable& numbers = *index.numbers;
    if (number < 0 || number >= numbers[n]) return answer;
    // The last entry whose first picture is at or before the number.
    std::uint32_t lo = 0, hi = n;
    while (hi - lo > 1) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (numbers[mid] <= number)
            lo = mid;
        else
            hi = mid;
    }
    answer.entry = EntryOf(index, lo);
    return answer;
}

bool EntrySpans(const IndexTablesView& index, double duration, EntrySpanTable* out) {
    out->ms.clear();
    out->pictures.clear();
    const std::uint32_t n = index.pts.Length();
    if (n == 0 || !index.numbers || index.numbers->Length() != n + 1) return false;
    const PictureNumberTable& numbers = *index.numbers;
    const double end = index.pts[0] + duration;
    for (std::uint32_t i = 0; i < n; ++i) {
        out->ms.push_back((i + 1 < n ? index.pts[i + 1] : end) - index.pts[i]);
        out->pictures.push_back(numbers[i + 1] - numbers[i]);
    }
    return true;
}

}  // namespace NM2VIndexer
