// Counts a stream's facts (StreamFacts) from its start codes as the scan
// meets them, in stream order.  A picture's structure and flags come from the
// start code right after its picture header, which is its picture coding
// extension when it has one.  Display order, for the cadence, is
// temporal_reference order within each group of pictures: the group's
// pictures wait until the next group header or the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "index/StreamFacts.h"

namespace NM2VIndexer {

using QETIndex::StreamFacts;

class CStreamFactsCount {
public:
    // Every start code, first thing; at is its first byte, with avail bytes
    // readable from there.
    void OnStartCode(const std::uint8_t* at, std::size_t avail) noexcept;
    // A picture start code (after OnStartCode for it), whatever its type.
    void OnPicture(const std::uint8_t* at, std::size_t avail) noexcept;
    // A group of pictures header (after OnStartCode for it).
    void OnGroup() noexcept;
    // The last start code was a picture's: the next one, whatever it is,
    // tells the picture's structure and flags.
    bool AwaitsStartCode() const noexcept { return open_; }
    // After the last start code; the facts, or false when the count could
    // not keep a group's pictures (out of memory).
    bool Finish(StreamFacts* facts) noexcept;

private:
    void Commit(const std::uint8_t* coding, std::size_t avail) noexcept;
    void Flush() noexcept;

    StreamFacts facts_;
    bool open_ = false;       // a picture header waits for the start code after it
    bool openShown_ = false;  // ... and its header was read: it may be shown
    std::uint16_t openReference_ = 0;
    bool firstFieldOpen_ = false;  // the last picture shown was a first field
    // The group's pictures shown: temporal_reference * 2 + repeat_first_field.
    std::vector<std::uint16_t> group_;
    bool havePrevious_ = false;
    bool previousRepeat_ = false;
    bool failed_ = false;
};

}  // namespace NM2VIndexer
