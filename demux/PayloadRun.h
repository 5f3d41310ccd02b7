// The video elementary stream a demuxer cuts out of a container, with the
// place in the file each of its bytes came from.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace QETDemux {

// The payload of a transport packet without an adaptation field.
inline constexpr std::uint32_t kWholePayloadBytes = 184;

// Bytes of the elementary stream that a stretch of packets gave: the payload
// of the packet (pack) at packetOffset, its first headLength bytes; then, in
// a longer run, the whole payloads (kWholePayloadBytes each) of the
// transport packets that directly follow it, packetStride bytes apart.
struct PayloadRun {
    std::uint64_t esOffset = 0;      // elementary-stream position of its first byte (see CDemuxer)
    std::uint32_t length = 0;        // > 0
    std::uint32_t headLength = 0;    // 0 < headLength <= length
    std::uint64_t packetOffset = 0;  // file offset of the transport packet (its M2TS prefix) or pack holding them
    std::uint16_t packetStride = 0;  // transport: the packet size; 0: the run never spans packets (packs)
    bool pesStart = false;           // the first payload bytes of a PES packet
    bool hasPts = false;             // pesStart runs: the PES header carries a PTS
    std::uint64_t pts = 0;           // that PTS, 33 bits, 90 kHz

    // File offset of the packet that gave the byte at stream position e
    // (esOffset <= e < esOffset + length).
    std::uint64_t PacketOf(std::uint64_t e) const noexcept {
        const std::uint64_t into = e - esOffset;
        if (into < headLength) return packetOffset;
        return packetOffset + std::uint64_t(packetStride) * (1 + (into - headLength) / kWholePayloadBytes);
    }
    // The offset of the packet a run extended by a whole payload would take next.
    std::uint64_t NextPacket() const noexcept {
        return packetOffset + std::uint64_t(packetStride) * (1 + (length - headLength) / kWholePayloadBytes);
    }
};

// An allocator whose elements, made without a value, are left unset: a
// vector of it grows by a whole push's room at no cost, and a demuxer copies
// each payload into its place.
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() noexcept = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using EsBytes = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;

// Output of a demuxer: bytes appended in order, and runs that cover them
// exactly, in order (runs[0].esOffset is the position of bytes[0]).
struct EsChunk {
    EsBytes bytes;
    std::vector<PayloadRun> runs;

    // Empties the chunk, keeping its storage.
    void Clear() noexcept {
        bytes.clear();
        runs.clear();
    }
};

}  // namespace QETDemux
