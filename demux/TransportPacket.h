// The fields of a transport packet's header that the readers of its tables
// and of its payload share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "demux/TransportSync.h"

namespace QETDemux {

// p: the packet's sync byte.
inline std::uint16_t PidOf(const std::uint8_t* p) noexcept { return std::uint16_t((p[1] & 0x1F) << 8 | p[2]); }

// Bytes 1 to 3 of the header (p: its sync byte) but transport_priority,
// which says nothing to a reader: error and unit start flags, PID,
// scrambling and adaptation field controls, continuity counter.
inline std::uint32_t HeaderBits(const std::uint8_t* p) noexcept {
    return (std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]) & ~0x200000u;
}

struct TablePayload {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    bool unitStart = false;  // payload_unit_start_indicator: a pointer_field leads it
};

// The payload of a packet that carries tables: false when the packet has
// none or is marked as damaged (transport_error_indicator).
inline bool TablePayloadOf(const std::uint8_t* p, TablePayload* out) noexcept {
    if (p[1] & 0x80) return false;
    const unsigned control = p[3] >> 4 & 3;  // adaptation_field_control
    if (!(control & 1)) return false;
    const std::size_t start = (control & 2) ? 5 + std::size_t(p[4]) : 4;
    if (start >= kTransportPacketBytes) return false;
    *out = {p + start, kTransportPacketBytes - start, (p[1] & 0x40) != 0};
    return true;
}

}  // namespace QETDemux
