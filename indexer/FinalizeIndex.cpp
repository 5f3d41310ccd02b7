/*
 * Derives the duration and the seek table from a scan's entry times: FinalizeIndex settles where
 * the last span ends, and BuildSeekTable then fills the slots in one forward pass.
 */
#include "indexer/FinalizeIndex.h"

#include <algorithm>
#include <cstdint>

namespace NM2VIndexer {

bool FinalizeIndex(SeekTable& seek, const ScanState& state, double* duration) {
    seek.RemoveAll();
    if (state.tableError != ErrorCode::None) return false;
    const std::uint32_t n = state.ptsTable.Length();
    if (n == 0) {
        if (duration) *duration = 0.0;
        return true;
    }
    std::int64_t endTicks = state.endTicks;
    if (!state.finished) {
        QETSyntax::DisplayClock clock = state.clock;
        clock.ShowHeld();
        endTicks = clock.Now();
    }
    const double first = state.ptsTable[0];
    // The end is never put before the last entry's time, so the last span cannot be negative.
    const double end = std::max(state.TimeOfTicks(endTicks), state.ptsTable[n - 1]);
    if (!BuildSeekTable(seek, state.ptsTable, end)) return false;
    if (duration) *duration = end - first;
    return true;
}

bool BuildSeekTable(SeekTable& seek, const PtsTable& pts, double end) {
    seek.RemoveAll();
    const std::uint32_t n = pts.Length();
    if (n == 0) return true;
    const double first = pts[0];
    for (std::uint32_t i = 0; i < n; ++i) {
        const double reach = (i + 1 < n ? pts[i + 1] : end) - first;
        // Slots reached by the entry's span; a total past the 32-bit table
        // limit cannot be held and fails the append below.
        const double slots = reach / kSeekSlotMs;
        const std::uint64_t k = slots >= 4294967296.0 ? 4294967296ull
                                : slots <= 0.0        ? 0
                                                      : static_cast<std::uint64_t>(slots);
        // With times 0, 600 and 1700 and an end of 2000, slots 0 and 1 get entry 0, slots 2 and 3
        // entry 1, and slot 4 entry 2; an entry that reaches no new slot adds none.
        while (seek.Length() <= k) {
            if (seek.Append(static_cast<std::int64_t>(i)) != ErrorCode::None) return false;
        }
    }
    return true;
}

}  // namespace NM2VIndexer
