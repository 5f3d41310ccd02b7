// The bit rate a stream's first sequence header declares: bit_rate_value
// (with the sequence extension's high bits in MPEG-2) times 400 bit/s, the
// maximum the encoder promised, not what the pictures average.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace QETHostKit {

// From bytes that hold a sequence header (a compressed frame's leading
// headers, a file's head); nothing without one, or when it states no rate
// (all ones: MPEG-1's "variable", MPEG-2 encoders' "no maximum").
std::optional<long long> ReadSequenceBitrate(const std::uint8_t* data, std::size_t length);

// The same from the first bytes of the file at path.
std::optional<long long> ReadFirstSequenceBitrate(const std::string& path);

}  // namespace QETHostKit
