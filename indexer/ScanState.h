// What the chunk scanner carries from one piece of a file to the next.
#pragma once

#include <cstdint>

#include "QETm2vFile3/ComBase.h"
#include "indexer/IndexTable.h"
#include "platform/FrameRateCode.h"

namespace NM2VIndexer {

struct ScanState {
    ScanState(OffsetTable& offsets, PtsTable& pts, TemporalReferenceTable& temporalReferences,
              GroupLengthTable& groupLengths) noexcept
        : offsetTable(offsets), ptsTable(pts), temporalReferenceTable(temporalReferences),
          groupLengthTable(groupLengths) {}

    // The current piece; set by the caller before each ScanChunk.
    const std::uint8_t* pieceData = nullptr;
    std::uint32_t pieceLength = 0;
    std::uint64_t pieceOffset = 0;

    // Pictures counted since the intra picture of the last entry (included);
    // before the first entry, since the start of the file.
    std::uint64_t groupCount = 0;

    // Where entries go; not owned.
    OffsetTable& offsetTable;
    PtsTable& ptsTable;
    TemporalReferenceTable& temporalReferenceTable;
    GroupLengthTable& groupLengthTable;

    bool sequenceHeaderSeen = false;  // met and not yet consumed by a picture
    bool groupHeaderSeen = false;     // met while a sequence header was pending
    bool frameRateValid = false;
    std::uint64_t sequenceHeaderOffset = 0;  // file offset of the last sequence header
    double runningTime = 0.0;                // ms, all pictures counted so far
    double frameRate = QETPlatform::kDefaultFrameRate;
    double frameDuration = QETPlatform::kDefaultFrameDuration;

    // First table error of the scan (S_OK while every append succeeded); an
    // index built past one is incomplete and is not finalised.
    HRESULT tableError = S_OK;
};

}  // namespace NM2VIndexer
