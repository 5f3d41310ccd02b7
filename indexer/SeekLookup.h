// The index's answers to a reposition, over a complete index, and the entry
// spans film mode times pictures by.  Time -> entry:
// the seek table gives the starting entry of a 500 ms slot, a forward walk
// over the PTS table settles the answer; times are relative to the first
// entry's presentation time.  Picture -> entry: a binary search over the
// picture numbers.
#pragma once

#include <cstdint>

#include "index/EntryAnswer.h"
#include "index/EntrySpans.h"
#include "index/IndexTable.h"

namespace NM2VIndexer {

using QETIndex::EntryAnswer;
using QETIndex::EntrySide;
using QETIndex::EntrySpanTable;
using QETIndex::IndexEntry;
using QETIndex::OffsetTable;
using QETIndex::PictureNumberTable;
using QETIndex::PtsTable;
using QETIndex::SeekTable;

struct IndexTablesView {
    const SeekTable& seek;
    const PtsTable& pts;
    const OffsetTable& offsets;
    // One per entry plus the picture count; null (or of another length): the
    // index has no picture numbers.
    const PictureNumberTable* numbers = nullptr;
};

// The entry for t on `side`: Before, the last entry strictly before t (or the
// slot's entry when that is already at or after t); AtOrAfter, the first at
// or after t (or the slot's entry when none follows).  None when t names no
// slot, or the chosen entry has no offset.
EntryAnswer EntryFor(const IndexTablesView& index, double t, EntrySide side);

// The entry at `position` in the index.
EntryAnswer EntryAt(const IndexTablesView& index, std::int64_t position);

// The last entry whose first picture is at or before picture `number`; none
// without picture numbers or when there is no such picture.
EntryAnswer EntryOfPicture(const IndexTablesView& index, std::int64_t number);

// Every entry's span, the last one's to the end of `duration`; false (out
// emptied) without entries or picture numbers.
bool EntrySpans(const IndexTablesView& index, double duration, EntrySpanTable* out);

}  // namespace NM2VIndexer
