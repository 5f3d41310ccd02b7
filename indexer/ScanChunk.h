// The chunk scanner: walks a piece of an elementary stream, counts pictures,
// times them in the order a decoder shows them, and appends a random-access
// entry (sequence header, optional group header, intra picture) to the scan
// tables of the state.  An entry's time is that of the first picture a decoder
// that starts at the entry delivers: its intra picture, or for the stream's
// first entry in a closed group, the leading B-picture before it.  An entry
// is appended once that time is known, a few pictures after its intra picture
// or at FinishScan.
#pragma once

#include <cstdint>

#include "indexer/ScanState.h"

namespace NM2VIndexer {

// Scans state.pieceData[0 .. pieceLength-1], the piece at file offset
// state.pieceOffset.  A start code or header field cut by the piece's end is
// not seen; call again with the next piece to continue the same file.
void ScanChunk(ScanState& state) noexcept;

// After the last piece: the pictures still held are shown and the last
// entry gets its time.  Further calls do nothing.
void FinishScan(ScanState& state) noexcept;

// Where a partial scan stopped.
struct ScanStop {
    bool held;           // a start code at position `next` was left unhandled
    std::uint64_t next;  // held: its position; else where the last, fruitless search began
};

// The scanner's loop over data[from ..), a buffer of `length` bytes at file
// offset `offset`: handles every start code found below position handleBelow
// and stops at the first one at or past it.  Header fields are read only
// inside the buffer.  ScanChunk is this over the whole piece.
ScanStop ScanStartCodes(ScanState& state, const std::uint8_t* data, std::uint32_t length, std::uint64_t offset,
                        std::uint64_t from, std::uint64_t handleBelow) noexcept;

}  // namespace NM2VIndexer
