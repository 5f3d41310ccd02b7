#include "indexer/FinalizeIndex.h"

#include <cstdint>

namespace NM2VIndexer {

bool FinalizeIndex(SeekTable& seek, const ScanState& state, double* duration) {
    const double F =
        (state.frameRateValid && state.frameRate != 0.0) ? 1000.0 / state.frameRate : state.frameDuration;

    seek.RemoveAll();
    if (state.tableError != S_OK) return false;
    double total = 0.0;
    const std::uint32_t n = state.ptsTable.Length();
    const double G = static_cast<double>(state.groupCount);

    for (std::uint32_t i = 0; i < n; ++i) {
        double t = 0.0;
        std::uint16_t r = 0;
        if (state.ptsTable.Get(i, &t) != S_OK || state.temporalReferenceTable.Get(i, &r) != S_OK) return false;

        double tNext = 0.0;
        std::uint16_t rNext = 0;
        double g = G;
        if (i + 1 < n) {
            if (state.ptsTable.Get(i + 1, &tNext) != S_OK ||
                state.temporalReferenceTable.Get(i + 1, &rNext) != S_OK)
                return false;
        } else {
            tNext = G * F + t;
        }

        double span = tNext - t;
        if (span > 0) {
            span = span + (double(rNext) - double(r)) * F;
        } else {
            if (i + 1 < n) {
                std::uint64_t groupLength = 0;
                if (state.groupLengthTable.Get(i, &groupLength) != S_OK) return false;
                g = static_cast<double>(groupLength);
            }
            span = (g - double(r)) * F;
        }
        if (span < F) span = F;
        total = total + span;

        // Slots reached by the running total; a total past the 32-bit table
        // limit cannot be held and fails the append below.
        const double slots = total / kSeekSlotMs;
        const std::uint64_t k = slots >= 4294967296.0 ? 4294967296ull : static_cast<std::uint64_t>(slots);
        while (seek.Length() <= k) {
            if (seek.Append(static_cast<std::int64_t>(i)) != S_OK) return false;
        }
    }
    if (duration) *duration = total;
    return true;
}

}  // namespace NM2VIndexer
