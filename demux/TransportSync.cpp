/*
 * Searches a buffer for the packet grid, going from one sync byte to the next and testing the
 * packets that follow each.
 */
#include "demux/TransportSync.h"

#include <cstring>

namespace QETDemux {

std::size_t FindPacketSync(const std::uint8_t* p, std::size_t n, std::size_t from, std::uint32_t packetSize,
                           std::uint32_t count) noexcept {
    const std::size_t prefix = packetSize - kTransportPacketBytes;
    const std::size_t span = std::size_t(count) * packetSize;
    if (count == 0 || n < span) return n;
    // The last candidate is n - span: with n = 600 and three 188-byte packets, offsets 0 to 36 are
    // tried.
    for (std::size_t at = from; at + span <= n;) {
        // Candidates are the sync bytes themselves: memchr skips the rest.
        const void* hit = std::memchr(p + at + prefix, kSyncByte, n - span + 1 - at);
        if (!hit) break;
        at = std::size_t(static_cast<const std::uint8_t*>(hit) - p) - prefix;
        if (PacketsInSync(p, n, at, packetSize, count)) return at;
        ++at;
    }
    return n;
}

}  // namespace QETDemux
