/*
 * Holds each start code search to the answers of a plain byte-at-a-time one. Searches lists the
 * implementations this CPU can run, once finding slice codes and once passing over them, and
 * ReferenceFind gives the wanted hit for the same arguments. A hand-written table checks the
 * reference itself, since the other comparisons rest on it. The larger tests compare hits on
 * dense, zero-filled and random buffers, and one puts the data against an unreadable page to catch
 * reads past its end. The random data comes from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "syntax/StartCodeSearch.h"

namespace QETSyntax {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The byte-at-a-time shift-register search that the fast ones must equal;
// with Skipped, it goes on past every slice start code.
StartCodeHit ReferenceFind(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from,
                           SliceCodes slices = SliceCodes::Found) {
    // All ones, so that no match is possible before four real bytes are in. Starting from zero,
    // the two bytes 01 B3 alone would read as 00 00 01 B3.
    std::uint32_t reg = 0xFFFFFFFFu;
    while (from < length) {
        reg = (reg << 8) + buffer[from];
        ++from;
        // The upper three bytes must be 00 00 01. The whole register is then the code returned,
        // 0x100 plus the code byte.
        if ((reg & 0xFFFFFF00u) != 0x00000100u) continue;
        if (slices == SliceCodes::Skipped && reg >= 0x101u && reg <= 0x1AFu) continue;
        // from is already past the code byte, so four back is the first 00 of the prefix. In 00 00
        // 00 01 B3 the match comes with from at 5, which gives position 1.
        return {from - 4, reg};
    }
    // A miss also has position 0, so only the code tells it from a hit at the start of the buffer.
    return {0, kNoStartCode};
}

using SearchFn = StartCodeHit (*)(const std::uint8_t*, std::uint32_t, std::uint32_t, SliceCodes) noexcept;
// One implementation with the slice mode to pass it. ReferenceFind must get the same mode, or the
// two answers are not comparable.
struct Search {
    std::string name;
    SearchFn fn;
    SliceCodes slices;
};

// Every search, with slices found and skipped.
std::vector<Search> Searches() {
    std::vector<std::pair<const char*, SearchFn>> fns = {
        {"chosen",
         [](const std::uint8_t* b, std::uint32_t n, std::uint32_t from, SliceCodes slices) noexcept {
             // The public entry points are two functions without a mode argument, so this picks
             // one to fit the common signature.
             return slices == SliceCodes::Found ? FindStartCode(b, n, from) : FindStartCodeOutsideSlices(b, n, from);
         }},
        {"portable", &FindStartCodePortable}};
#if defined(__x86_64__)
    fns.emplace_back("sse2", &FindStartCodeSse2);
    // SSE2 is part of every x86-64 CPU, but the wider searches would stop the test with an illegal
    // instruction where the CPU lacks them.
    if (CpuHasAvx2()) fns.emplace_back("avx2", &FindStartCodeAvx2);
    if (CpuHasAvx512Bw()) fns.emplace_back("avx512", &FindStartCodeAvx512);
#endif
    std::vector<Search> s;
    for (const auto& [name, fn] : fns) {
        s.push_back({name, fn, SliceCodes::Found});
        s.push_back({std::string(name) + " outside slices", fn, SliceCodes::Skipped});
    }
    return s;
}

// Every search, every from, on buffer[0 .. length-1].
void ExpectAllAgree(const std::uint8_t* data, std::uint32_t length, const std::string& what) {
    for (const Search& s : Searches()) {
        // Runs to two past the length, because a from at or beyond the end must give a miss and
        // not a read.
        for (std::uint32_t from = 0; from <= length + 2; ++from) {
            const StartCodeHit want = ReferenceFind(data, length, from, s.slices);
            const StartCodeHit got = s.fn(data, length, from, s.slices);
            if (got != want) {
                ADD_FAILURE() << s.name << " on " << what << ", length " << length << ", from " << from << ": got ("
                              << got.position << ", 0x" << std::hex << got.code << "), want (" << std::dec
                              << want.position << ", 0x" << std::hex << want.code << ")";
                // Gives up at the first difference, as one broken search would otherwise report
                // thousands. The failure is not fatal, so the calling test goes on with its next
                // buffer.
                return;
            }
        }
    }
}

// Bytes drawn mostly from 00 and 01 so that start codes, long zero runs and
// near misses (00 01, 00 00 00 01, 00 00 02) are everywhere.
Bytes DenseBytes(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    std::uniform_int_distribution<int> pick(0, 9);
    for (auto& x : b) {
        // Of ten draws, five give 00, two give 01, one gives B3 and two give a random byte. A 00
        // 00 01 prefix thus begins at about one position in twenty (0.5 x 0.5 x 0.2).
        const int r = pick(rng);
        x = r < 5 ? 0x00 : r < 7 ? 0x01 : r == 7 ? 0xB3 : std::uint8_t(rng());
    }
    return b;
}

TEST(FindStartCode, EdgeCases) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t from;
        StartCodeHit want;
    };
    // No code in this table is a slice code, so the wanted hits hold in both slice modes.
    const std::vector<Case> cases = {
        {"empty", {}, 0, {0, kNoStartCode}},
        {"three bytes", {0, 0, 1}, 0, {0, kNoStartCode}},
        {"exactly a sequence header code", {0, 0, 1, 0xB3}, 0, {0, 0x1B3}},
        {"00 00 01 at the end without a code byte", {0x47, 0, 0, 1}, 0, {0, kNoStartCode}},
        {"from past the start", {0, 0, 1, 0xB3}, 1, {0, kNoStartCode}},
        {"from at length", {0, 0, 1, 0xB3}, 4, {0, kNoStartCode}},
        {"from beyond length", {0, 0, 1, 0xB3}, 900, {0, kNoStartCode}},
        {"long zero run", {0, 0, 0, 1, 0xB3}, 0, {1, 0x1B3}},
        {"picture code", {0xFF, 0, 0, 1, 0}, 0, {1, 0x100}},
        {"code byte FF", {0, 0, 1, 0xFF}, 0, {0, 0x1FF}},
        {"00 01 is not one", {0, 1, 0xB3, 0, 0, 2, 0, 0, 0}, 0, {0, kNoStartCode}},
        {"second of two", {0, 0, 1, 0xB8, 0, 0, 1, 0xB3}, 1, {4, 0x1B3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ties the reference to the hand-written answer. The searches below are then compared with
        // the reference, each in its own mode.
        EXPECT_EQ(ReferenceFind(c.bytes.data(), std::uint32_t(c.bytes.size()), c.from), c.want);
        for (const Search& s : Searches()) {
            const StartCodeHit want = ReferenceFind(c.bytes.data(), std::uint32_t(c.bytes.size()), c.from, s.slices);
            const StartCodeHit got = s.fn(c.bytes.data(), std::uint32_t(c.bytes.size()), c.from, s.slices);
            EXPECT_EQ(got, want) << s.name << " gave (" << got.position << ", " << got.code << ")";
        }
    }
}

TEST(FindStartCode, OutsideSlicesPassesOverCodes01ToAFOnly) {
    // Slice codes 01 and AF, then reserved B0, picture 00, sequence B3.
    const Bytes b = {0, 0, 1, 0x01, 0, 0, 1, 0xAF, 0, 0, 1, 0xB0, 0, 0, 1, 0x00, 0, 0, 0, 1, 0x2C, 0, 0, 1, 0xB3};
    const auto n = std::uint32_t(b.size());
    for (const Search& s : Searches()) {
        if (s.slices != SliceCodes::Skipped) continue;
        SCOPED_TRACE(s.name);
        // The codes begin at 0, 4, 8, 12, 17 and 21. From 0 the slices at 0 and 4 are passed over
        // and B0, the first value above the slice range, is found at 8.
        EXPECT_EQ(s.fn(b.data(), n, 0, s.slices), (StartCodeHit{8, 0x1B0}));
        EXPECT_EQ(s.fn(b.data(), n, 9, s.slices), (StartCodeHit{12, 0x100}));
        // Passes the slice 2C at 17, whose prefix follows an extra zero, to reach the sequence
        // header at 21.
        EXPECT_EQ(s.fn(b.data(), n, 13, s.slices), (StartCodeHit{21, 0x1B3}));
        // One byte shorter, the buffer loses the B3, and a prefix without its code byte is no hit.
        EXPECT_EQ(s.fn(b.data(), n - 1, 13, s.slices), (StartCodeHit{0, kNoStartCode}));
    }
    EXPECT_TRUE(IsSliceCode(0x01) && IsSliceCode(0xAF));
    EXPECT_FALSE(IsSliceCode(0x00) || IsSliceCode(0xB0) || IsSliceCode(0xB3) || IsSliceCode(0xFF));
}

TEST(FindStartCode, AgreesWithByteAtATimeOnEveryLengthAndFrom) {
    std::mt19937 rng(7);
    // Lengths around every vector step (16, 64 and their tails).
    for (std::uint32_t length = 0; length <= 160; ++length) {
        const Bytes dense = DenseBytes(rng, length);
        ExpectAllAgree(dense.data(), length, "dense bytes");
        Bytes zeros(length, 0);
        ExpectAllAgree(zeros.data(), length, "zeros");
        // One start code at every position near either end.
        for (std::uint32_t at = 0; at + 4 <= length; at += (at < 8 || at + 80 > length) ? 1 : 29) {
            // The position moves by 1 in the first 8 bytes and the last 80, and by 29 between. At
            // length 160 it takes 0 to 8, 37, 66, then 95 to 156. The filler 55 can be no part of
            // a prefix.
            Bytes one(length, 0x55);
            one[at] = 0;
            one[at + 1] = 0;
            one[at + 2] = 1;
            // The code byte follows the position, at most 156 (0x9C). Position 0 therefore plants
            // a picture code and the others slice codes, which the skipping searches must pass
            // over to a miss.
            one[at + 3] = std::uint8_t(at);
            ExpectAllAgree(one.data(), length, "one start code at " + std::to_string(at));
        }
        // Only the 00 00 01 prefix at the very end.
        if (length >= 3) {
            Bytes tail(length, 0x55);
            tail[length - 3] = 0;
            tail[length - 2] = 0;
            tail[length - 1] = 1;
            ExpectAllAgree(tail.data(), length, "prefix at the end");
        }
    }
}

TEST(FindStartCode, WalksLargeBuffersLikeByteAtATime) {
    std::mt19937 rng(11);
    struct Kind {
        const char* name;
        Bytes bytes;
    };
    Bytes random(1 << 20);  // coded-data-like bytes with start codes planted in them
    for (auto& x : random) x = std::uint8_t(rng());
    // Only the prefix is written. The random byte already behind it becomes the code, so both
    // slice and other codes occur.
    for (std::size_t i = 0; i + 4 < random.size(); i += 1 + rng() % 20000)
        random[i] = 0, random[i + 1] = 0, random[i + 2] = 1;
    Bytes sparse(1 << 20, 0);  // zero runs with a start code now and then
    // The zeros already there serve as the prefix's first two bytes, so the hit lies two bytes
    // before the 01 however long the run before it is.
    for (std::size_t i = 0; i + 4 < sparse.size(); i += 1 + rng() % 3000) sparse[i + 2] = 1, sparse[i + 3] = 0xB3;
    const std::vector<Kind> kinds = {{"random", random}, {"dense", DenseBytes(rng, 1 << 20)}, {"zero runs", sparse}};
    for (const Kind& k : kinds) {
        for (const Search& s : Searches()) {
            std::uint32_t from = 0, hits = 0;
            const auto n = std::uint32_t(k.bytes.size());
            for (;;) {
                const StartCodeHit want = ReferenceFind(k.bytes.data(), n, from, s.slices);
                const StartCodeHit got = s.fn(k.bytes.data(), n, from, s.slices);
                // Fatal, so the walk stops at the first difference instead of repeating it for
                // each later hit.
                ASSERT_EQ(got, want) << s.name << " on " << k.name << " from " << from;
                if (!want.Found()) break;
                ++hits;
                // Goes on one byte past the hit, not past the whole code, so that from takes many
                // alignments.
                from = want.position + 1;
            }
            // Keeps the walk from passing on data in which nothing was found.
            EXPECT_GT(hits, 0u) << k.name;
        }
    }
}

// The buffer's last byte is the last readable byte of a page: any read past
// the given length faults.
TEST(FindStartCode, ReadsNothingPastTheLength) {
    const long page = sysconf(_SC_PAGESIZE);
    void* map = mmap(nullptr, std::size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* base = static_cast<std::uint8_t*>(map);
    // The second page becomes unreadable, so a read that crosses into it ends the test at once.
    ASSERT_EQ(mprotect(base + page, std::size_t(page), PROT_NONE), 0);
    std::mt19937 rng(3);
    for (std::uint32_t length = 0; length <= 200; ++length) {
        // The data ends exactly at the page boundary. Each length also shifts its start, which
        // varies the alignment, and at length 0 the pointer itself is unreadable.
        std::uint8_t* data = base + page - length;
        const Bytes b = DenseBytes(rng, length);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (length) std::memcpy(data, b.data(), length);
        ExpectAllAgree(data, length, "buffer against a guard page");
    }
    munmap(map, std::size_t(2 * page));
}

TEST(FindStartCode, ChoosesAVectorSearchOnX86) {
#if defined(__x86_64__)
    // The widest search the CPU supports must win, so a CPU with both AVX-512BW and AVX2 has to
    // report avx512.
    EXPECT_STREQ(StartCodeSearchName(), CpuHasAvx512Bw() ? "avx512" : CpuHasAvx2() ? "avx2" : "sse2");
#else
    EXPECT_STREQ(StartCodeSearchName(), "portable");
#endif
}

}  // namespace
}  // namespace QETSyntax
