// Export and import of the settings document for indexes of up to 1,000,000
// entries, against coreutils base64 encoding the same table bytes in the same
// run.  Counters: base64_ms, the time of `base64 FILE > /dev/null` for the
// same table bytes (best of five), and vs_base64, that time divided by ours
// (above 1: faster than base64).  The complexity fit over the sizes shows
// that both stay linear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "settings/SettingsExport.h"
#include "settings/SettingsImport.h"

namespace {

using namespace QETIndex;

// Synthetic tables of a given number of entries plus the document exported from them. Export reads
// the tables and import reads the document, so both benchmarks work on the same data.
struct Index {
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    double duration = 0;
    std::u16string document;

    explicit Index(std::uint32_t entries) {
        // A fixed, nonzero seed gives the same tables on every run. With zero the xorshift step
        // below would yield nothing but zeros.
        std::uint64_t state = 88172645463325252ull;
        std::int64_t offset = 0;
        for (std::uint32_t i = 0; i < entries; ++i) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            // Gaps lie between 20,000 and 79,999, so offsets rise strictly while their low digits
            // vary. At a million entries they pass the 32-bit range, hence the 64-bit type.
            offset += 20000 + static_cast<std::int64_t>(state % 60000);
            // The times begin 80, 600, 1120, 1520: the steps are uneven but always upward.
            if (offsets.Append(offset) != ErrorCode::None ||
                pts.Append(80.0 + 480.0 * i + (i % 3) * 40.0) != ErrorCode::None)
                std::abort();
        }
        duration = 480.0 * entries;
        // One slot per 500 units of duration, plus one. For 125,000 entries the duration is
        // 60,000,000, which gives 120,001 slots; slot 24 holds 24 * 500 / 480 = 25.
        const auto slots = static_cast<std::uint32_t>(duration / 500.0) + 1;
        for (std::uint32_t j = 0; j < slots; ++j)
            if (seek.Append(static_cast<std::int64_t>(j * 500.0 / 480.0)) != ErrorCode::None) std::abort();
        if (!NM2VSettings::ExportSettings(document, u"/bench/media/long-stream.m2v", duration, seek, pts, offsets,
                                          80.0))
            std::abort();
    }
    // Entries of all three tables take 8 bytes. For 125,000 entries that is 8 * (120,001 + 125,000
    // + 125,000) = 2,960,008 bytes.
    std::size_t TableBytes() const { return 8ull * (seek.Length() + pts.Length() + offsets.Length()); }
};

const Index& IndexOf(std::uint32_t entries) {
    static std::map<std::uint32_t, std::unique_ptr<Index>> cache;
    auto& slot = cache[entries];
    // Each size is built once and never dropped, so the returned reference stays valid while other
    // sizes are added.
    if (!slot) slot = std::make_unique<Index>(entries);
    return *slot;
}

// Wall time of `base64 FILE > /dev/null` for the index's table bytes, best of five.
double CoreutilsSeconds(std::uint32_t entries) {
    static std::map<std::uint32_t, double> cache;
    // The result is kept because SetCounters() asks for it twice and the library may enter a
    // benchmark function several times; each measurement costs five process runs.
    if (auto it = cache.find(entries); it != cache.end()) return it->second;
    const Index& index = IndexOf(entries);
    // The process id keeps programs running at the same time from overwriting each other's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qet-bench-tables-" + std::to_string(::getpid()))).string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(index.seek.Data(), 8, index.seek.Length(), f);
        std::fwrite(index.pts.Data(), 8, index.pts.Length(), f);
        std::fwrite(index.offsets.Data(), 8, index.offsets.Length(), f);
        // Closing flushes the buffered bytes, so base64 reads the complete file.
        std::fclose(f);
    }
    const std::string command = "base64 '" + path + "' > /dev/null";
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The measured time includes starting the shell and base64, which weighs more on the small
        // sizes.
        if (std::system(command.c_str()) != 0) std::abort();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::filesystem::remove(path);
    return cache[entries] = best;
}

// Times one iteration for UseManualTime and adds it to total.
class IterationTimer {
public:
    IterationTimer(benchmark::State& state, double& total) : state_(state), total_(total) {}
    // The timer is declared first in the loop body and so destroyed last: releasing the document
    // or the tables of that iteration is counted too.
    ~IterationTimer() {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        state_.SetIterationTime(seconds);
        total_ += seconds;
    }

private:
    benchmark::State& state_;
    double& total_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void SetCounters(benchmark::State& state, const Index& index, std::uint32_t entries, double totalSeconds) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * index.TableBytes()));
    state.SetComplexityN(entries);
    // total holds the sum over all iterations, so it is averaged before the comparison. If base64
    // takes 10 ms and an iteration 4 ms, vs_base64 is 2.5.
    const double perIteration = totalSeconds / static_cast<double>(state.iterations());
    state.counters["base64_ms"] = CoreutilsSeconds(entries) * 1e3;
    state.counters["vs_base64"] = CoreutilsSeconds(entries) / perIteration;
}

void BM_Export(benchmark::State& state) {
    const auto entries = static_cast<std::uint32_t>(state.range(0));
    const Index& index = IndexOf(entries);
    // The result is dropped; the call runs base64 ahead of the loop so that SetCounters() finds
    // the time in the cache.
    CoreutilsSeconds(entries);
    double total = 0;
    for (auto _ : state) {
        IterationTimer timer(state, total);
        std::u16string doc;
        if (!NM2VSettings::ExportSettings(doc, u"/bench/media/long-stream.m2v", index.duration, index.seek, index.pts,
                                          index.offsets, 80.0))
            state.SkipWithError("export failed");
        benchmark::DoNotOptimize(doc.data());
    }
    SetCounters(state, index, entries, total);
}

void BM_Import(benchmark::State& state) {
    const auto entries = static_cast<std::uint32_t>(state.range(0));
    const Index& index = IndexOf(entries);
    CoreutilsSeconds(entries);
    double total = 0;
    for (auto _ : state) {
        IterationTimer timer(state, total);
        double duration = 0, timeBase = 0;
        // The tables are new and empty in each iteration, so their growth during the import is
        // measured as well.
        SeekTable seek;
        PtsTable pts;
        OffsetTable offsets;
        // The entry count is compared too, so an import that reports success with an incomplete
        // offset table does not pass as a result.
        if (NM2VSettings::ImportSettings(index.document, timeBase, {duration, seek, pts, offsets}) != ErrorCode::None ||
            offsets.Length() != entries)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(offsets.Data());
    }
    SetCounters(state, index, entries, total);
}

}  // namespace

// UseManualTime makes the library report the times set by IterationTimer. The sizes double from
// step to step, which gives the linear fit a range of 8 to 1.
BENCHMARK(BM_Export)
    ->Arg(125000)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Import)
    ->Arg(125000)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
