// The elements a program or system stream is made of, each behind a system
// start code (00 00 01 B9..FF): pack headers, the program end code, and
// packets with a 16-bit length (system header, program stream map, PES).
#pragma once

#include <cstddef>
#include <cstdint>

namespace QETDemux {

inline constexpr std::uint8_t kProgramEndCode = 0xB9;
inline constexpr std::uint8_t kPackStartCode = 0xBA;
inline constexpr std::uint8_t kSystemHeaderCode = 0xBB;
inline constexpr std::uint8_t kProgramStreamMapId = 0xBC;
inline constexpr std::uint8_t kPrivateStream1Id = 0xBD;
inline constexpr std::uint8_t kPaddingStreamId = 0xBE;
inline constexpr std::uint8_t kPrivateStream2Id = 0xBF;

// Bytes a pack header has at most: 14, and 7 of stuffing.
inline constexpr std::size_t kMaxPackHeaderBytes = 14 + 7;

inline bool IsSystemStartCode(const std::uint8_t* p) noexcept {
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] >= kProgramEndCode;
}

enum class ElementKind : std::uint8_t {
    NeedMore,  // more bytes are needed to tell
    Invalid,   // no system start code, or a pack header of neither form
    Pack,
    EndCode,
    Packet,  // any element with a 16-bit length after its start code
};

struct Element {
    ElementKind kind = ElementKind::NeedMore;
    std::uint32_t size = 0;    // bytes of the whole element (NeedMore: the bytes needed to tell more)
    std::uint8_t code = 0;     // the byte after 00 00 01
    bool mpeg1 = false;        // Pack: the MPEG-1 form (12 bytes)
    bool badStuffing = false;  // Pack: fewer 0xFF stuffing bytes than its length says (size counts those there are)
};

// What begins at p[0 .. n-1].  Pack headers are told apart by the marker
// bits after the start code: '0010' MPEG-1, '01' MPEG-2.
// (Inline: the demuxer reads one per element.)
inline Element ReadElement(const std::uint8_t* p, std::size_t n) noexcept {
    Element e;
    e.size = 4;
    if (n < 4) return e;
    if (!IsSystemStartCode(p)) {
        e.kind = ElementKind::Invalid;
        return e;
    }
    e.code = p[3];
    if (e.code == kProgramEndCode) {
        e.kind = ElementKind::EndCode;
        e.size = 4;
        return e;
    }
    if (e.code != kPackStartCode) {
        e.size = 6;
        if (n < 6) return e;
        e.kind = ElementKind::Packet;
        e.size = 6 + (std::uint32_t(p[4]) << 8 | p[5]);
        return e;
    }
    e.size = 5;
    if (n < 5) return e;
    if ((p[4] & 0xF0) == 0x20) {
        e.size = 12;
        if (n < 12) return e;
        e.kind = ElementKind::Pack;
        e.mpeg1 = true;
        return e;
    }
    if ((p[4] & 0xC0) != 0x40) {
        e.kind = ElementKind::Invalid;
        return e;
    }
    e.size = 14;
    if (n < 14) return e;
    const std::uint32_t stuffing = p[13] & 0x07;
    e.size = 14 + stuffing;
    if (n < e.size) return e;
    e.kind = ElementKind::Pack;
    e.size = 14;
    while (e.size < 14 + stuffing && p[e.size] == 0xFF) ++e.size;
    e.badStuffing = e.size != 14 + stuffing;
    return e;
}

// Index of the first system start code at or after from that lies wholly in
// p[0 .. n-1], or n when there is none.
std::size_t FindSystemStartCode(const std::uint8_t* p, std::size_t from, std::size_t n) noexcept;

}  // namespace QETDemux
