#include "syntax/StartCodeSearch.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace QETSyntax {

namespace {

constexpr StartCodeHit kNone{0, kNoStartCode};

inline StartCodeHit HitAt(const std::uint8_t* b, std::size_t p) noexcept {
    return {static_cast<std::uint32_t>(p), 0x100u | b[p + 3]};
}

// True when there is no position p >= from with all four bytes inside.
inline bool NoRoom(std::uint32_t length, std::uint32_t from) noexcept { return length < 4 || from > length - 4; }

// Whether the start code at p counts: any, or with Skipped, none of a slice.
template <SliceCodes kSlices>
inline bool Counts(const std::uint8_t* b, std::size_t p) noexcept {
    return kSlices == SliceCodes::Found || !IsSliceCode(b[p + 3]);
}

// Byte-wise check of every position from p on; used for the last few bytes.
template <SliceCodes kSlices>
inline StartCodeHit CheckTail(const std::uint8_t* b, std::size_t length, std::size_t p) noexcept {
    for (; p + 4 <= length; ++p)
        if (b[p + 2] == 1 && b[p] == 0 && b[p + 1] == 0 && Counts<kSlices>(b, p)) return HitAt(b, p);
    return kNone;
}

template <SliceCodes kSlices>
StartCodeHit SearchPortable(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from) noexcept {
    if (NoRoom(length, from)) return kNone;
    // Look for the 01 byte; its code byte must follow inside the buffer.
    std::size_t q = std::size_t(from) + 2;
    const std::size_t end = std::size_t(length) - 1;
    while (q < end) {
        const void* found = std::memchr(buffer + q, 1, end - q);
        if (!found) return kNone;
        q = static_cast<const std::uint8_t*>(found) - buffer;
        if (buffer[q - 1] == 0 && buffer[q - 2] == 0 && Counts<kSlices>(buffer, q - 2)) return HitAt(buffer, q - 2);
        // With buffer[q] == 1, neither q + 1 nor q + 2 can hold the 01 of a start code.
        q += 3;
    }
    return kNone;
}

}  // namespace

StartCodeHit FindStartCodePortable(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from,
                                   SliceCodes slices) noexcept {
    return slices == SliceCodes::Found ? SearchPortable<SliceCodes::Found>(buffer, length, from)
                                       : SearchPortable<SliceCodes::Skipped>(buffer, length, from);
}

#if defined(__x86_64__)

namespace {

// Lanes of positions p .. p+15 where b[p] = b[p+1] = 0 and b[p+2] = 1.
inline __m128i Match16(const std::uint8_t* at) noexcept {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(x, y), _mm_setzero_si128()), _mm_cmpeq_epi8(z, _mm_set1_epi8(1)));
}

__attribute__((target("avx2"))) inline __m256i Match32(const std::uint8_t* at) noexcept {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(x, y), _mm256_setzero_si256()),
                            _mm256_cmpeq_epi8(z, _mm256_set1_epi8(1)));
}

// The two ways of matching a block of 64 positions: a bit per position that
// starts a start code, 0 for none.  The test for none comes first, as it
// decides almost every block.
struct Sse2Blocks {
    static inline std::uint64_t Match64(const std::uint8_t* at) noexcept {
        const __m128i m0 = Match16(at);
        const __m128i m1 = Match16(at + 16);
        const __m128i m2 = Match16(at + 32);
        const __m128i m3 = Match16(at + 48);
        const __m128i any = _mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3));
        if (_mm_movemask_epi8(any) == 0) return 0;
        return std::uint64_t(std::uint32_t(_mm_movemask_epi8(m0))) |
               std::uint64_t(std::uint32_t(_mm_movemask_epi8(m1))) << 16 |
               std::uint64_t(std::uint32_t(_mm_movemask_epi8(m2))) << 32 |
               std::uint64_t(std::uint32_t(_mm_movemask_epi8(m3))) << 48;
    }
};

struct Avx2Blocks {
    __attribute__((target("avx2"))) static inline std::uint64_t Match64(const std::uint8_t* at) noexcept {
        const __m256i m0 = Match32(at);
        const __m256i m1 = Match32(at + 32);
        const __m256i any = _mm256_or_si256(m0, m1);
        if (_mm256_testz_si256(any, any)) return 0;
        return std::uint64_t(std::uint32_t(_mm256_movemask_epi8(m0))) |
               std::uint64_t(std::uint32_t(_mm256_movemask_epi8(m1))) << 32;
    }
};

struct Avx512Blocks {
    __attribute__((target("avx512f,avx512bw"))) static inline std::uint64_t Match64(const std::uint8_t* at) noexcept {
        const __m512i x = _mm512_loadu_si512(at);
        const __m512i y = _mm512_loadu_si512(at + 1);
        const __m512i z = _mm512_loadu_si512(at + 2);
        const __m512i either = _mm512_or_si512(x, y);
        return _mm512_mask_cmpeq_epi8_mask(_mm512_testn_epi8_mask(either, either), z, _mm512_set1_epi8(1));
    }
};

// A step of W positions starting at p reads up to p + W + 1 and needs the code
// byte of its last lane, p + W + 2, inside the buffer: p + W + 3 <= length.
// Pairs of blocks of 64 (one test for both), then blocks of 64, then of 16,
// then byte by byte.  Always inlined, so that each search is compiled for its
// own instruction set.
// The first position of mask (bit i: a start code at p + i) that counts.
template <SliceCodes kSlices>
__attribute__((always_inline)) inline bool FirstCounted(const std::uint8_t* b, std::size_t p, std::uint64_t mask,
                                                        std::size_t* at) noexcept {
    for (; mask != 0; mask &= mask - 1) {
        const std::size_t q = p + static_cast<std::size_t>(__builtin_ctzll(mask));
        if (Counts<kSlices>(b, q)) {
            *at = q;
            return true;
        }
    }
    return false;
}

template <class Blocks, SliceCodes kSlices>
__attribute__((always_inline)) inline StartCodeHit SearchBlocks(const std::uint8_t* buffer, std::uint32_t length,
                                                                std::uint32_t from) noexcept {
    if (NoRoom(length, from)) return kNone;
    std::size_t p = from;
    const std::size_t n = length;
    std::size_t at = 0;
    for (; p + 128 + 3 <= n; p += 128) {
        const std::uint64_t low = Blocks::Match64(buffer + p);
        const std::uint64_t high = Blocks::Match64(buffer + p + 64);
        if ((low | high) == 0) continue;
        if (FirstCounted<kSlices>(buffer, p, low, &at) || FirstCounted<kSlices>(buffer, p + 64, high, &at))
            return HitAt(buffer, at);
    }
    for (; p + 64 + 3 <= n; p += 64) {
        const std::uint64_t mask = Blocks::Match64(buffer + p);
        if (mask != 0 && FirstCounted<kSlices>(buffer, p, mask, &at)) return HitAt(buffer, at);
    }
    for (; p + 16 + 3 <= n; p += 16) {
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(Match16(buffer + p)));
        if (mask != 0 && FirstCounted<kSlices>(buffer, p, mask, &at)) return HitAt(buffer, at);
    }
    return CheckTail<kSlices>(buffer, n, p);
}

}  // namespace

StartCodeHit FindStartCodeSse2(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from,
                               SliceCodes slices) noexcept {
    return slices == SliceCodes::Found ? SearchBlocks<Sse2Blocks, SliceCodes::Found>(buffer, length, from)
                                       : SearchBlocks<Sse2Blocks, SliceCodes::Skipped>(buffer, length, from);
}

__attribute__((target("avx2"), flatten)) StartCodeHit FindStartCodeAvx2(const std::uint8_t* buffer,
                                                                        std::uint32_t length, std::uint32_t from,
                                                                        SliceCodes slices) noexcept {
    return slices == SliceCodes::Found ? SearchBlocks<Avx2Blocks, SliceCodes::Found>(buffer, length, from)
                                       : SearchBlocks<Avx2Blocks, SliceCodes::Skipped>(buffer, length, from);
}

__attribute__((target("avx512f,avx512bw"), flatten)) StartCodeHit FindStartCodeAvx512(const std::uint8_t* buffer,
                                                                                      std::uint32_t length,
                                                                                      std::uint32_t from,
                                                                                      SliceCodes slices) noexcept {
    return slices == SliceCodes::Found ? SearchBlocks<Avx512Blocks, SliceCodes::Found>(buffer, length, from)
                                       : SearchBlocks<Avx512Blocks, SliceCodes::Skipped>(buffer, length, from);
}

bool CpuHasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool CpuHasAvx512Bw() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

namespace {
using SearchFunction = StartCodeHit (*)(const std::uint8_t*, std::uint32_t, std::uint32_t, SliceCodes) noexcept;
SearchFunction ChosenSearch() noexcept {
    static const SearchFunction chosen = CpuHasAvx512Bw() ? &FindStartCodeAvx512
                                         : CpuHasAvx2()   ? &FindStartCodeAvx2
                                                          : &FindStartCodeSse2;
    return chosen;
}
}  // namespace

StartCodeHit FindStartCode(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from) noexcept {
    return ChosenSearch()(buffer, length, from, SliceCodes::Found);
}

StartCodeHit FindStartCodeOutsideSlices(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from) noexcept {
    return ChosenSearch()(buffer, length, from, SliceCodes::Skipped);
}

const char* StartCodeSearchName() noexcept { return CpuHasAvx512Bw() ? "avx512" : CpuHasAvx2() ? "avx2" : "sse2"; }

#else

bool CpuHasAvx2() noexcept { return false; }
bool CpuHasAvx512Bw() noexcept { return false; }

StartCodeHit FindStartCode(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from) noexcept {
    return FindStartCodePortable(buffer, length, from, SliceCodes::Found);
}

StartCodeHit FindStartCodeOutsideSlices(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from) noexcept {
    return FindStartCodePortable(buffer, length, from, SliceCodes::Skipped);
}

const char* StartCodeSearchName() noexcept { return "portable"; }

#endif

}  // namespace QETSyntax
