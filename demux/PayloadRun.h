// The video elementary stream a demuxer cuts out of a container, with the
// place in the file each of its bytes came from.
#pragma once

#include <cstdint>
#include <vector>

namespace QETDemux {

// Bytes of the elementary stream that one packet's payload gave.
struct PayloadRun {
    std::uint64_t esOffset = 0;      // elementary-stream position of its first byte (see CDemuxer)
    std::uint32_t length = 0;        // > 0
    std::uint64_t packetOffset = 0;  // file offset of the transport packet (its M2TS prefix) or pack holding them
    bool pesStart = false;           // the first payload bytes of a PES packet
    bool hasPts = false;             // pesStart runs: the PES header carries a PTS
    std::uint64_t pts = 0;           // that PTS, 33 bits, 90 kHz
};

// Output of a demuxer: bytes appended in order, and runs that cover them
// exactly, in order (runs[0].esOffset is the position of bytes[0]).
struct EsChunk {
    std::vector<std::uint8_t> bytes;
    std::vector<PayloadRun> runs;

    // Empties the chunk, keeping its storage.
    void Clear() noexcept {
        bytes.clear();
        runs.clear();
    }
};

}  // namespace QETDemux
