// Finding the packet grid of a transport stream: sync bytes (0x47) that
// repeat every packet.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QETDemux {

inline constexpr std::uint8_t kSyncByte = 0x47;
inline constexpr std::uint32_t kTransportPacketBytes = 188;

// Whether the `count` packets of packetSize bytes (a prefix of
// packetSize - 188 bytes, then the transport packet) from p[at] all start
// with a sync byte; they must all lie in p[0 .. n-1].
inline bool PacketsInSync(const std::uint8_t* p, std::size_t n, std::size_t at, std::uint32_t packetSize,
                          std::uint32_t count) noexcept {
    const std::size_t prefix = packetSize - kTransportPacketBytes;
    if (count == 0 || at > n || (n - at) / packetSize < count) return false;
    for (std::uint32_t k = 0; k < count; ++k)
        if (p[at + prefix + std::size_t(k) * packetSize] != kSyncByte) return false;
    return true;
}

// The first offset from `from` on
// where `count` packets are in sync, or n when there is none.
std::size_t FindPacketSync(const std::uint8_t* p, std::size_t n, std::size_t from, std::uint32_t packetSize,
                           std::uint32_t count) noexcept;

}  // namespace QETDemux
