// The sequence header's bit rate: bit_rate_value in 400 bit/s units, with
// the sequence extension's twelve high bits in MPEG-2, and all ones read as
// no rate stated.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hostkit/SequenceBitrate.h"

namespace {

// A sequence header (352x288, 4:3, 25 fps) declaring value, no matrices.
std::vector<std::uint8_t> SequenceHeader(std::uint32_t value) {
    return {0x00,
            0x00,
            0x01,
            0xB3,
            0x16,
            0x01,
            0x20,
            0x23,
            static_cast<std::uint8_t>(value >> 10),
            static_cast<std::uint8_t>(value >> 2),
            static_cast<std::uint8_t>((value & 3) << 6 | 0x20 | 0x04),
            0x00};
}

// A sequence extension (Main@Main, 4:2:0) carrying the high bits.
std::vector<std::uint8_t> SequenceExtension(std::uint32_t high) {
    const std::uint32_t word = 1u << 28 | 0x48u << 20 | 1u << 19 | 1u << 17 | (high & 0xFFF) << 1 | 1;
    return {0x00,
            0x00,
            0x01,
            0xB5,
            static_cast<std::uint8_t>(word >> 24),
            static_cast<std::uint8_t>(word >> 16),
            static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word),
            0x00,
            0x00};
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::uint8_t> kGroup = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};

TEST(SequenceBitrate, Mpeg1TakesTheValueAndVariableIsNone) {
    const auto mpeg1 = Join(SequenceHeader(2500), kGroup);  // 1 Mbit/s
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(mpeg1.data(), mpeg1.size()), 1000000);
    const auto variable = Join(SequenceHeader(0x3FFFF), kGroup);
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(variable.data(), variable.size()), std::nullopt);
}

TEST(SequenceBitrate, Mpeg2AddsTheExtensionsHighBits) {
    // 15 Mbit/s fits the low 18 bits; 300 Mbit/s needs the extension.
    const auto main = Join(SequenceHeader(37500), SequenceExtension(0));
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(main.data(), main.size()), 15000000);
    const std::uint32_t units = 300000000 / 400;
    const auto high = Join(SequenceHeader(units & 0x3FFFF), SequenceExtension(units >> 18));
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(high.data(), high.size()), 300000000);
    // All ones states no maximum, unless the high bits make it a rate.
    const auto ones = Join(SequenceHeader(0x3FFFF), SequenceExtension(0));
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(ones.data(), ones.size()), std::nullopt);
    const auto onesHigh = Join(SequenceHeader(0x3FFFF), SequenceExtension(2));
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(onesHigh.data(), onesHigh.size()), ((2LL << 18) + 0x3FFFF) * 400);
}

TEST(SequenceBitrate, FoundBehindOtherBytesAndNoneWithoutAHeader) {
    const auto behind = Join(Join({0x12, 0x00, 0x00, 0x01, 0xBA, 0x44}, SequenceHeader(5000)), SequenceExtension(1));
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(behind.data(), behind.size()), ((1LL << 18) + 5000) * 400);
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(kGroup.data(), kGroup.size()), std::nullopt);
    const auto cut = SequenceHeader(5000);
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(cut.data(), 8), std::nullopt);
    EXPECT_EQ(QETHostKit::ReadSequenceBitrate(nullptr, 0), std::nullopt);
}

}  // namespace
