#include "hostkit/SequenceBitrate.h"

#include <fstream>
#include <vector>

namespace QETHostKit {

namespace {

// A stream's first sequence header lies well inside this, even behind a
// container's first packs.
constexpr std::size_t kLookAhead = std::size_t(1) << 20;
// Every bit of bit_rate_value set: MPEG-1's "variable", and what MPEG-2
// encoders write when they promise no maximum (libavcodec reads it so too).
constexpr std::uint32_t kUnstated = 0x3FFFF;

bool StartCode(const std::uint8_t* p, std::uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

}  // namespace

std::optional<long long> ReadSequenceBitrate(const std::uint8_t* data, std::size_t length) {
    if (!data) return std::nullopt;
    for (std::size_t i = 0; i + 11 <= length; ++i) {
        if (!StartCode(data + i, 0xB3)) continue;
        const std::uint8_t* h = data + i + 4;
        const std::uint32_t low = std::uint32_t(h[4]) << 10 | std::uint32_t(h[5]) << 2 | h[6] >> 6;
        // A sequence extension follows the header (and its matrices) at once
        // in MPEG-2; anything else first means MPEG-1.
        for (std::size_t j = i + 12; j + 8 <= length; ++j) {
            if (data[j] != 0 || data[j + 1] != 0 || data[j + 2] != 1) continue;
            if (data[j + 3] != 0xB5 || (data[j + 4] >> 4) != 1) break;
            const std::uint32_t word = std::uint32_t(data[j + 4]) << 24 | std::uint32_t(data[j + 5]) << 16 |
                                       std::uint32_t(data[j + 6]) << 8 | data[j + 7];
            const std::uint32_t high = (word >> 1) & 0xFFF;
            if (high == 0 && (low == kUnstated || low == 0)) return std::nullopt;
            return (static_cast<long long>(high) << 18 | low) * 400;
        }
        if (low == kUnstated || low == 0) return std::nullopt;
        return static_cast<long long>(low) * 400;
    }
    return std::nullopt;
}

std::optional<long long> ReadFirstSequenceBitrate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> buf(kLookAhead);
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    buf.resize(static_cast<std::size_t>(in.gcount()));
    return ReadSequenceBitrate(buf.data(), buf.size());
}

}  // namespace QETHostKit
