// Turns a finished scan into the span timeline of its entries: the stream's
// duration and the seek table of 500 ms slots.
#pragma once

#include "indexer/IndexTable.h"
#include "indexer/ScanState.h"

namespace NM2VIndexer {

inline constexpr double kSeekSlotMs = 500.0;

// seek is emptied and refilled; *duration (when given) receives the total of
// the spans.  False only when a table fails: the scan's own tables went wrong
// (state.tableError) or the seek table cannot grow.
bool FinalizeIndex(SeekTable& seek, const ScanState& state, double* duration);

}  // namespace NM2VIndexer
