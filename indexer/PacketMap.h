// Where the bytes of a demuxed elementary stream came from: for a position in
// the stream, the file offset of the packet (or pack) that held it.  The
// scanner asks it for each sequence header, so an entry's offset is the
// packet to restart the demuxer at.
#pragma once

#include <cstdint>
#include <vector>

#include "demux/PayloadRun.h"

namespace NM2VIndexer {

class CPacketMap {
public:
    // The runs of the next chunk of the stream; they follow the earlier ones.
    // The caller keeps them alive until the next call.  Of the earlier runs,
    // those holding the last `keep` bytes stay known (the scanner's carry).
    void Advance(const std::vector<QETDemux::PayloadRun>& runs, std::uint64_t keep);
    // Forgets everything (a new start of the demuxer).
    void Clear() noexcept;

    // The packet holding stream position esOffset; the nearest known one when
    // the position is outside every run.
    std::uint64_t PacketOf(std::uint64_t esOffset) const noexcept;

private:
    std::vector<QETDemux::PayloadRun> tail_;  // the end of the chunks before
    const std::vector<QETDemux::PayloadRun>* current_ = nullptr;
};

}  // namespace NM2VIndexer
