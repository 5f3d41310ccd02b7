// Start-code search and scanner throughput on a page-cached 200+ MB stream
// made by ffmpeg: the library's search, the byte-at-a-time shift register and
// a memchr-based search over the same bytes, in pieces of the scan thread's
// size.  Prints GB/s and the ratios measured in this run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/ThroughputReporter.h"
#include "indexer/FileScanner.h"
#include "syntax/StartCodeSearch.h"

namespace {

using namespace NM2VIndexer;
using namespace QETSyntax;

// 52428800 is 50 * 1024 * 1024, so a stream of the minimum size fills exactly four pieces and a
// longer one runs into a fifth. Each search sees one piece at a time, so a start code that
// straddles two pieces is missed by all of them alike and the counts still agree.
constexpr std::uint32_t kPiece = 52428800;
// The encode at 8 Mbit/s for 210 s comes to about 210,000,000 bytes, only just above this bound of
// 209,715,200. Raising the bound means lengthening the encode too, or BenchStream() rejects its
// own file.
constexpr std::uint64_t kMinBytes = 200ull * 1024 * 1024;

// ---- the stream -----------------------------------------------------------
struct Stream {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
};

// The stream is prepared once, on the first call, and the mapping then lives until the process
// ends, so pointers into it stay valid. Any failure ends the program.
const Stream& BenchStream() {
    static Stream s = [] {
        const std::string dir = "/tmp/qet-bench";
        const std::string path = dir + "/scanner-8mbit-210s.m2v";
        std::filesystem::create_directories(dir);
        std::error_code ec;
        const std::uintmax_t have = std::filesystem::file_size(path, ec);
        // The error_code overload reports a missing file through ec instead of throwing, so a
        // first run and a file that is too short both lead to a new encode.
        if (ec || have < kMinBytes) {
            // ffmpeg writes under a temporary name that is renamed only on success, so an
            // interrupted encode cannot pass for a finished stream on the next run.
            const std::string tmp = path + ".tmp";
            const std::string cmd =
                "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 210 -vf noise=alls=12:allf=t "
                "-c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2 -f mpeg2video '" +
                tmp + "'";
            std::fprintf(stderr, "making %s ...\n", path.c_str());
            if (std::system(cmd.c_str()) != 0) {
                std::fprintf(stderr, "ffmpeg failed\n");
                std::exit(1);
            }
            std::filesystem::rename(tmp, path);
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // The size is tested again because a fresh encode may have come out too short.
        if (fd < 0 || ::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < kMinBytes) {
            std::fprintf(stderr, "cannot use %s\n", path.c_str());
            std::exit(1);
        }
        // The mapping stays valid after the descriptor is closed. MAP_POPULATE reads the pages in
        // ahead, which keeps disk reads and page faults out of the timed loops.
        void* map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) std::exit(1);
        Stream r{static_cast<const std::uint8_t*>(map), std::uint64_t(st.st_size)};
        // Touch every page once so that all of it is cached and mapped.
        unsigned sum = 0;
        for (std::uint64_t i = 0; i < r.size; i += 4096) sum += r.data[i];
        // Uses the sum, since otherwise the loop that touches the pages could be removed as dead
        // code.
        benchmark::DoNotOptimize(sum);
        return r;
    }();
    return s;
}

// ---- the three searches ---------------------------------------------------
StartCodeHit ByteAtATime(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from) noexcept {
    // Starting with all ones keeps the register from matching before four real bytes have been
    // shifted in: after 00 00 01 it holds FF000001.
    std::uint32_t reg = 0xFFFFFFFFu;
    while (from < length) {
        reg = (reg << 8) + buffer[from];
        ++from;
        // The top three bytes must be 00 00 01, while the low byte is free. For 00 00 01 B3 at
        // offset 0 the match comes with from already at 4, giving position 0 and code 0x1B3.
        if ((reg & 0xFFFFFF00u) == 0x00000100u) return {from - 4, reg};
    }
    return {0, kNoStartCode};
}

StartCodeHit MemchrSearch(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t from) noexcept {
    // q is where the 01 byte of a start code could be, so it begins two past from and the two
    // look-behind reads never go below from. The 64-bit type keeps the addition from wrapping for
    // large values of from.
    std::uint64_t q = std::uint64_t(from) + 2;
    while (q + 1 < length) {
        // The last byte is left out of the search because a 01 there would have no code byte after
        // it. With length 10 and q 2, memchr looks at the seven bytes 2 to 8.
        const void* f = std::memchr(buffer + q, 1, length - 1 - q);
        if (!f) break;
        q = std::uint64_t(static_cast<const std::uint8_t*>(f) - buffer);
        if (buffer[q - 1] == 0 && buffer[q - 2] == 0) return {std::uint32_t(q - 2), 0x100u | buffer[q + 1]};
        ++q;
    }
    return {0, kNoStartCode};
}

using Search = StartCodeHit (*)(const std::uint8_t*, std::uint32_t, std::uint32_t) noexcept;

// Every start code of the stream, piece by piece; returns how many and a checksum.
std::uint64_t WalkStream(Search search, std::uint64_t* codeSum) {
    const Stream& s = BenchStream();
    std::uint64_t hits = 0, sum = 0;
    for (std::uint64_t off = 0; off < s.size; off += kPiece) {
        const auto n = std::uint32_t(std::min<std::uint64_t>(kPiece, s.size - off));
        const std::uint8_t* piece = s.data + off;
        // The search resumes one byte after the hit, not four, because start codes can overlap: in
        // 00 00 01 00 00 01 B3 the second begins at offset 3, inside the first.
        for (StartCodeHit h = search(piece, n, 0); h.Found(); h = search(piece, n, h.position + 1)) {
            ++hits;
            // Positions go into the sum as well, so that a search with the right count but a hit
            // in the wrong place is very likely to be noticed. They are relative to the piece.
            sum += h.code + h.position;
        }
    }
    *codeSum = sum;
    return hits;
}

void CheckSameHits(Search search) {
    static std::uint64_t wantHits = 0, wantSum = 0;
    // Zero hits stands for "not computed yet", so the slow reference walk runs on the first call
    // and its results are kept for later ones.
    if (wantHits == 0) wantHits = WalkStream(&ByteAtATime, &wantSum);
    std::uint64_t sum = 0;
    const std::uint64_t hits = WalkStream(search, &sum);
    if (hits != wantHits || sum != wantSum) {
        std::fprintf(stderr, "search results differ from byte-at-a-time (%llu vs %llu hits)\n",
                     (unsigned long long)hits, (unsigned long long)wantHits);
        // A search that finds something else makes its throughput meaningless, so the whole run
        // stops here instead of skipping one benchmark.
        std::exit(2);
    }
}

void RunSearch(benchmark::State& state, Search search) {
    // Checked before the timed loop, so the comparison walks do not count towards the measured
    // time.
    CheckSameHits(search);
    std::uint64_t hits = 0, sum = 0;
    for (auto _ : state) {
        hits = WalkStream(search, &sum);
        benchmark::DoNotOptimize(sum);
    }
    // Each iteration walks the whole stream, so the throughput is based on its full size, not on
    // the bytes up to the last hit.
    state.SetBytesProcessed(std::int64_t(state.iterations() * BenchStream().size));
    state.counters["start_codes"] = double(hits);
}

void BM_FindStartCode(benchmark::State& state) { RunSearch(state, &FindStartCode); }
void BM_ByteAtATime(benchmark::State& state) { RunSearch(state, &ByteAtATime); }
void BM_MemchrSearch(benchmark::State& state) { RunSearch(state, &MemchrSearch); }
// The paths FindStartCode does not choose here, for comparison.
StartCodeHit PortablePath(const std::uint8_t* b, std::uint32_t n, std::uint32_t from) noexcept {
    return FindStartCodePortable(b, n, from, SliceCodes::Found);
}
void BM_PortablePath(benchmark::State& state) { RunSearch(state, &PortablePath); }
#if defined(__x86_64__)
// The wrappers fix the fourth argument, since a Search pointer takes only three.
StartCodeHit Sse2Path(const std::uint8_t* b, std::uint32_t n, std::uint32_t from) noexcept {
    return FindStartCodeSse2(b, n, from, SliceCodes::Found);
}
StartCodeHit Avx2Path(const std::uint8_t* b, std::uint32_t n, std::uint32_t from) noexcept {
    return FindStartCodeAvx2(b, n, from, SliceCodes::Found);
}
void BM_Sse2Path(benchmark::State& state) { RunSearch(state, &Sse2Path); }
void BM_Avx2Path(benchmark::State& state) {
    // This must come before RunSearch(), whose check would already execute AVX2 instructions. A
    // skipped benchmark leaves no figure in the reporter, so the summary shows 0.00 for it.
    if (!CpuHasAvx2()) return state.SkipWithError("no AVX2");
    RunSearch(state, &Avx2Path);
}
#endif

// The whole scanner, tables included, as the scan thread runs it.
void BM_PieceScanner(benchmark::State& state) {
    const Stream& s = BenchStream();
    std::uint32_t entries = 0;
    for (auto _ : state) {
        // A new scanner for each iteration keeps entries from piling up, and its construction and
        // destruction are part of the measured time. Pieces go in by ascending offset, and
        // Finish() follows the last one.
        CPieceScanner scanner;
        for (std::uint64_t off = 0; off < s.size; off += kPiece)
            scanner.ScanPiece(s.data + off, std::uint32_t(std::min<std::uint64_t>(kPiece, s.size - off)), off);
        scanner.Finish();
        entries = scanner.Pts().Length();
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * s.size));
    state.counters["entries"] = double(entries);
}

// The library appends settings such as MinTime to the reported name after a slash. The reporter
// cuts the name there, which is why main() can look up plain function names.
BENCHMARK(BM_ByteAtATime)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MemchrSearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FindStartCode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PieceScanner)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PortablePath)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#if defined(__x86_64__)
BENCHMARK(BM_Sse2Path)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Avx2Path)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // This first use of BenchStream() makes or maps the stream before any benchmark starts.
    std::fprintf(stderr, "stream: %.1f MB; search: %s\n", double(BenchStream().size) / 1e6, StartCodeSearchName());
    qet_bench::CThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto get = [&](const char* name) { return reporter.Gbps(name); };
    const double fast = get("BM_FindStartCode"), bytewise = get("BM_ByteAtATime"), mem = get("BM_MemchrSearch"),
                 scan = get("BM_PieceScanner");
    std::printf(
        "\nGB/s (1e9 bytes/s): FindStartCode (%s) %.2f, byte-at-a-time %.2f, memchr-based %.2f, "
        "whole scanner %.2f; other paths: portable %.2f, sse2 %.2f, avx2 %.2f\n",
        StartCodeSearchName(), fast, bytewise, mem, scan, get("BM_PortablePath"), get("BM_Sse2Path"),
        get("BM_Avx2Path"));
    // A benchmark left out by a filter reads as 0, so the ratios are printed only when both
    // divisors were measured.
    if (bytewise > 0 && mem > 0)
        std::printf(
            "ratios: FindStartCode / byte-at-a-time %.2fx, FindStartCode / memchr %.2fx (target 2.5x), "
            "scanner / memchr %.2fx\n",
            fast / bytewise, fast / mem, scan / mem);
    benchmark::Shutdown();
    return 0;
}
