// Turns a finished scan into the timeline of its entries: the stream's
// duration and the seek table of 500 ms slots.
#pragma once

#include "index/IndexTable.h"
#include "indexer/ScanState.h"

namespace NM2VIndexer {

using QETIndex::PtsTable;
using QETIndex::SeekTable;

inline constexpr double kSeekSlotMs = 500.0;

// The span of entry i runs from its time to the next entry's, the last one's
// to the end of the last picture shown; the duration runs from the first
// entry's time to that end.  Slot j of the seek table holds the first entry
// whose span reaches j x 500 ms.  Times are taken from the scan as they are,
// not summed.  A scan that has not been finished (FinishScan) is finished on
// a copy of its clock first.
// seek is emptied and refilled; *duration (when given) receives the duration.
// False only when a table fails: the scan's own tables went wrong
// (state.tableError) or the seek table cannot grow.
bool FinalizeIndex(SeekTable& seek, const ScanState& state, double* duration);

// The seek table of entries at the times pts (not empty) whose last span
// ends at `end`, by the rule above; seek is emptied and refilled.  False when
// it cannot grow.
bool BuildSeekTable(SeekTable& seek, const PtsTable& pts, double end);

}  // namespace NM2VIndexer
