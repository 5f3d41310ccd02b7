// Time -> random-access entry over a complete index: the seek table gives the
// starting entry of a 500 ms slot, a forward walk over the PTS table settles
// the answer.  Times are relative to the first entry's presentation time.
#pragma once

#include <cstdint>

#include "index/IndexTable.h"

namespace NM2VIndexer {

struct IndexTablesView {
    const SeekTable& seek;
    const PtsTable& pts;
    const OffsetTable& offsets;
};

// The last entry strictly before t (or the slot's entry when that is already
// at or after t).  Returns its offset, or -1; *pts gets its presentation time
// exactly as held, when an entry was chosen and pts is not null.
std::int64_t FindEntryBefore(const IndexTablesView& index, double t, double* pts);

// The first entry at or after t, or the slot's entry when none follows.
std::int64_t FindEntryAtOrAfter(const IndexTablesView& index, double t, double* pts);

}  // namespace NM2VIndexer
