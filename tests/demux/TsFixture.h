// Transport packets, PSI sections and PES headers built byte by byte, for
// the cases no muxer at hand makes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "demux/PsiSections.h"

namespace qet_demux_test {

using Bytes = std::vector<std::uint8_t>;

// One 188-byte packet: payload (at most 184 bytes, less when an adaptation
// field is asked for) behind an adaptation field of stuffing that fills the
// rest; afFlags: the adaptation field's flags byte (0x80 discontinuity).
inline Bytes TsPacket(std::uint16_t pid, bool unitStart, std::uint8_t cc, const Bytes& payload, bool adaptation = false,
                      std::uint8_t afFlags = 0) {
    Bytes p = {0x47, std::uint8_t((unitStart ? 0x40 : 0) | (pid >> 8 & 0x1F)), std::uint8_t(pid & 0xFF), 0};
    const std::size_t room = 184 - payload.size();
    const bool field = adaptation || room > 0;
    p[3] = std::uint8_t((field ? 0x20 : 0) | (payload.empty() ? 0 : 0x10) | (cc & 0x0F));
    if (field) {
        p.push_back(std::uint8_t(room - 1));
        if (room >= 2) {
            p.push_back(afFlags);
            p.insert(p.end(), room - 2, 0xFF);
        }
    }
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A long-form section: table_id, the 16-bit id, version 0, current, section
// 0 of 0, then body and its CRC_32.
inline Bytes Section(std::uint8_t tableId, std::uint16_t id, const Bytes& body, std::uint8_t version = 0) {
    const std::size_t length = 5 + body.size() + 4;
    // Room for all of it first: GCC 12 takes an insert into an 8-byte vector for an overflow.
    Bytes s;
    s.reserve(3 + length);
    for (std::uint8_t b :
         {tableId, std::uint8_t(0xB0 | (length >> 8)), std::uint8_t(length & 0xFF), std::uint8_t(id >> 8),
          std::uint8_t(id & 0xFF), std::uint8_t(0xC1 | (version & 0x1F) << 1), std::uint8_t(0), std::uint8_t(0)})
        s.push_back(b);
    Append(s, body);
    const std::uint32_t crc = QETDemux::Crc32Mpeg(s.data(), s.size());
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(std::uint8_t(crc >> shift));
    return s;
}

inline Bytes Pat(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& programs) {
    Bytes body;
    for (auto [program, pid] : programs)
        Append(body,
               {std::uint8_t(program >> 8), std::uint8_t(program), std::uint8_t(0xE0 | pid >> 8), std::uint8_t(pid)});
    return Section(0x00, 1, body);
}

struct FixtureStream {
    std::uint8_t type;
    std::uint16_t pid;
    Bytes descriptors;
};

inline Bytes Pmt(std::uint16_t program, const std::vector<FixtureStream>& streams, const Bytes& programInfo = {},
                 std::uint8_t version = 0) {
    Bytes body = {0xE1, 0x00, std::uint8_t(0xF0 | programInfo.size() >> 8), std::uint8_t(programInfo.size())};
    Append(body, programInfo);
    for (const FixtureStream& s : streams) {
        Append(body, {s.type, std::uint8_t(0xE0 | s.pid >> 8), std::uint8_t(s.pid),
                      std::uint8_t(0xF0 | s.descriptors.size() >> 8), std::uint8_t(s.descriptors.size())});
        Append(body, s.descriptors);
    }
    return Section(0x02, program, body, version);
}

// A section in the packets of pid, pointer_field 0, the last one stuffed.
inline Bytes SectionPackets(std::uint16_t pid, const Bytes& section, std::uint8_t& cc) {
    Bytes data = {0};
    Append(data, section);
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += 184) {
        Bytes chunk(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(std::min(data.size(), at + 184)));
        chunk.resize(184, 0xFF);
        Append(out, TsPacket(pid, at == 0, cc++, chunk));
    }
    return out;
}

// An MPEG-2 PES header of stream_id with a PTS when given.
inline Bytes PesHeaderBytes(std::uint8_t streamId, std::optional<std::uint64_t> pts, std::uint16_t packetLength = 0) {
    Bytes h = {0,
               0,
               1,
               streamId,
               std::uint8_t(packetLength >> 8),
               std::uint8_t(packetLength),
               0x80,
               std::uint8_t(pts ? 0x80 : 0),
               std::uint8_t(pts ? 5 : 0)};
    if (pts)
        Append(h, {std::uint8_t(0x21 | (*pts >> 29 & 0x0E)), std::uint8_t(*pts >> 22), std::uint8_t(*pts >> 14 | 1),
                   std::uint8_t(*pts >> 7), std::uint8_t(*pts << 1 | 1)});
    return h;
}

}  // namespace qet_demux_test
