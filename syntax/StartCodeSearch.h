// The search for start codes (00 00 01 xx) over whole buffers, as the index
// scan runs it: one stateless call per start code.
#pragma once

#include <cstdint>

#include "syntax/StartCodes.h"

namespace QETSyntax {

// The code of a search that found nothing (its position is then 0).
inline constexpr std::uint32_t kNoStartCode = 0xFFFFFFFFu;

struct StartCodeHit {
    std::uint32_t position;  // index of the first 00
    std::uint32_t code;      // 0x100..0x1FF, or kNoStartCode

    bool Found() const noexcept { return code != kNoStartCode; }
    bool operator==(const StartCodeHit&) const = default;
};

// Slice start codes, 00 00 01 01 to 00 00 01 AF: most of a stream's start
// codes, and nothing a scan of its headers needs.
constexpr bool IsSliceCode(std::uint8_t codeByte) noexcept { return codeByte >= 0x01 && codeByte <= 0xAF; }

// The first start code whose four bytes all lie in buffer[from .. length-1].
// Stateless: a start code split between two buffers, or beginning before
// from, is not found.  Runs on the fastest search this CPU offers.
StartCodeHit FindStartCode(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from) noexcept;

// The same, passing over slice start codes: the first other start code.
StartCodeHit FindStartCodeOutsideSlices(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from) noexcept;

// The individual searches behind the two, with identical results; for tests
// and benchmarks.  The AVX2 and AVX-512 ones may only run where the CPU has
// those instructions (AVX-512: its foundation and byte-and-word parts).
enum class SliceCodes { Found, Skipped };
StartCodeHit FindStartCodePortable(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from,
                                   SliceCodes slices) noexcept;
#if defined(__x86_64__)
StartCodeHit FindStartCodeSse2(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from,
                               SliceCodes slices) noexcept;
StartCodeHit FindStartCodeAvx2(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from,
                               SliceCodes slices) noexcept;
StartCodeHit FindStartCodeAvx512(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from,
                                 SliceCodes slices) noexcept;
#endif
bool CpuHasAvx2() noexcept;
bool CpuHasAvx512Bw() noexcept;

// Name of the search FindStartCode uses here: "avx512", "avx2", "sse2" or
// "portable".
const char* StartCodeSearchName() noexcept;

}  // namespace QETSyntax
