// Start codes of the MPEG-1/MPEG-2 video syntax and the search for the
// 00 00 01 prefix.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QETSyntax {

constexpr std::uint8_t kPictureStartCode = 0x00;
constexpr std::uint8_t kSliceFirst = 0x01;
constexpr std::uint8_t kSliceLast = 0xAF;
constexpr std::uint8_t kUserDataStartCode = 0xB2;
constexpr std::uint8_t kSequenceHeaderCode = 0xB3;
constexpr std::uint8_t kExtensionStartCode = 0xB5;
constexpr std::uint8_t kSequenceEndCode = 0xB7;
constexpr std::uint8_t kGroupStartCode = 0xB8;

// A start code as a 32-bit value: 0x00000100 + its code byte.
constexpr std::uint32_t StartCodeValue(std::uint8_t code) { return 0x100u + code; }

// extension_start_code_identifier values.
constexpr std::uint8_t kSequenceExtensionId = 1;
constexpr std::uint8_t kSequenceDisplayExtensionId = 2;
constexpr std::uint8_t kPictureCodingExtensionId = 8;

// Index of the first 00 00 01 at or after from whose code byte also lies
// below n, or n when there is none.
inline std::size_t FindStartCodePrefix(const std::uint8_t* p, std::size_t from, std::size_t n) {
    if (n < 4) return n;
    std::size_t i = from;
    while (i + 3 < n) {
        // p[i + 2] > 1 rules out a prefix starting at i, i + 1 or i + 2.
        if (p[i + 2] > 1) {
            i += 3;
        } else if (p[i + 2] == 1 && p[i + 1] == 0 && p[i] == 0) {
            return i;
        } else {
            ++i;
        }
    }
    return n;
}

}  // namespace QETSyntax
