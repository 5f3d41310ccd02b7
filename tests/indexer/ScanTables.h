// The four tables a scan fills and a scan state over them, for tests that
// drive ScanChunk by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "indexer/ScanChunk.h"
#include "indexer/ScanState.h"

namespace qet_indexer_test {

struct ScanTables {
    QETIndex::OffsetTable offsets;
    QETIndex::PtsTable pts;
    QETIndex::TemporalReferenceTable trs;
    QETIndex::GroupLengthTable groups;
    NM2VIndexer::ScanState state{offsets, pts, trs, groups};

    ScanTables() = default;
    // The state refers to this object's own tables.
    ScanTables(const ScanTables&) = delete;
    ScanTables& operator=(const ScanTables&) = delete;

    // Plain ScanChunk over consecutive pieces cut at the given ascending
    // offsets (repeats make empty pieces).
    ScanTables& Pieces(const std::vector<std::uint8_t>& bytes, std::vector<std::size_t> cuts = {}) {
        cuts.push_back(bytes.size());
        std::size_t begin = 0;
        for (std::size_t end : cuts) {
            state.pieceData = bytes.data() + begin;
            state.pieceLength = std::uint32_t(end - begin);
            state.pieceOffset = begin;
            NM2VIndexer::ScanChunk(state);
            begin = end;
        }
        return *this;
    }
    // Pieces, then the end of the file.
    ScanTables& All(const std::vector<std::uint8_t>& bytes, std::vector<std::size_t> cuts = {}) {
        Pieces(bytes, std::move(cuts));
        NM2VIndexer::FinishScan(state);
        return *this;
    }
};

}  // namespace qet_indexer_test
