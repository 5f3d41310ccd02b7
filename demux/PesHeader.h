// The header of a PES packet, in either of its two forms: MPEG-1 (stuffing,
// STD buffer size, PTS/DTS) and MPEG-2 (flags and PES_header_data_length).
#pragma once

#include <cstddef>
#include <cstdint>

namespace QETDemux {

// Bytes of a PES header at most: start code, length, the MPEG-2 flags and
// 255 bytes of header data.
inline constexpr std::size_t kMaxPesHeaderBytes = 9 + 255;

struct PesHeader {
    std::uint8_t streamId = 0;
    std::uint32_t packetLength = 0;  // PES_packet_length: bytes after the length field (0: unbounded)
    std::uint32_t headerLength = 0;  // bytes from the start code to the first payload byte
    bool mpeg2 = false;              // the MPEG-2 form of the header
    bool scrambled = false;          // PES_scrambling_control set
    bool hasPts = false;
    bool hasDts = false;
    std::uint64_t pts = 0;  // 33 bits, 90 kHz
    std::uint64_t dts = 0;
};

enum class PesParse : std::uint8_t {
    Complete,  // *header is filled in
    NeedMore,  // the header runs past the bytes given
    Invalid,   // not a PES header, or one longer than its packet
};

// Whether the packets of this stream_id carry no header beyond the length
// (program stream map, padding, private stream 2, ECM, EMM, DSM-CC, ...).
bool PesHasNoHeader(std::uint8_t streamId) noexcept;

// Parses the header at p[0 .. n-1], which begins with 00 00 01 stream_id.
PesParse ParsePesHeader(const std::uint8_t* p, std::size_t n, PesHeader* header) noexcept;

// A 33-bit time stamp from its five bytes (the marker bits are not checked).
constexpr std::uint64_t ReadTimeStamp(const std::uint8_t* p) noexcept {
    return (std::uint64_t(p[0] >> 1 & 0x07) << 30) | (std::uint64_t(p[1]) << 22) | (std::uint64_t(p[2] >> 1) << 15) |
           (std::uint64_t(p[3]) << 7) | (std::uint64_t(p[4]) >> 1);
}

}  // namespace QETDemux
