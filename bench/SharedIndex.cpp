// Publication and attachment of an index of 1,000,000 entries through the
// shared storages, against plain memcpy of the same 24 MB in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/UserScope.h"
#include "storage/IndexPublication.h"

namespace {

using namespace QETIndex;
using namespace QETStorage;

constexpr std::uint32_t kEntries = 1000000;
constexpr std::size_t kBytes = 3ull * kEntries * 8;
constexpr char16_t kPath[] = u"/bench/media/long-stream.m2v";

struct Fixture {
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    std::string root;

    Fixture() {
        root = "/dev/shm/qet-bench-" + std::to_string(::getpid());
        std::filesystem::create_directory(root);
        QETPlatform::UserScope::SetRootForTesting(root);
        for (std::uint32_t i = 0; i < kEntries; ++i) {
            if (offsets.Append(188ll * 1024 * i) != ErrorCode::None ||
                pts.Append(40.0 + 500.0 * i) != ErrorCode::None || seek.Append(i) != ErrorCode::None)
                std::abort();
        }
    }
    ~Fixture() {
        QETPlatform::UserScope::SetRootForTesting("/dev/shm");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

// Publication as an indexer runs it: replaces its table storages (sections
// made anew, since it is their only holder) and writes the record.
void BM_Publish(benchmark::State& state) {
    Fixture& f = Data();
    CStatusStorage status(kPath);
    HeldTableStorages held;
    for (auto _ : state) {
        const bool ok = PublishIndex(status, kPath, 500.0 * kEntries, f.seek, f.pts, f.offsets, held);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("publication failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// Attachment to a published index into empty tables of a new indexer.
void BM_Attach(benchmark::State& state) {
    Fixture& f = Data();
    CStatusStorage publisherStatus(kPath);
    HeldTableStorages publisherHeld;
    PublishIndex(publisherStatus, kPath, 500.0 * kEntries, f.seek, f.pts, f.offsets, publisherHeld);
    CStatusStorage status(kPath);
    StatusRecord record;
    status.ReadRecord(record);
    for (auto _ : state) {
        SeekTable seek;
        PtsTable pts;
        OffsetTable offsets;
        double duration = 0;
        HeldTableStorages held;
        const bool ok = AttachIndex(status, kPath, record, seek, pts, offsets, &duration, held);
        benchmark::DoNotOptimize(ok);
        if (!ok || offsets.Length() != kEntries) state.SkipWithError("attachment failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// Reference: the same bytes copied into freshly allocated memory, as the
// attachment fills new tables.
void BM_MemcpyFresh(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        std::unique_ptr<std::int64_t[]> a(new std::int64_t[kEntries]);
        std::unique_ptr<double[]> b(new double[kEntries]);
        std::unique_ptr<std::int64_t[]> c(new std::int64_t[kEntries]);
        std::memcpy(a.get(), f.seek.Data(), kEntries * 8);
        std::memcpy(b.get(), f.pts.Data(), kEntries * 8);
        std::memcpy(c.get(), f.offsets.Data(), kEntries * 8);
        benchmark::DoNotOptimize(a.get());
        benchmark::DoNotOptimize(b.get());
        benchmark::DoNotOptimize(c.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// Reference: the same bytes copied into memory already touched.
void BM_MemcpyWarm(benchmark::State& state) {
    Fixture& f = Data();
    std::vector<std::int64_t> a(kEntries), c(kEntries);
    std::vector<double> b(kEntries);
    for (auto _ : state) {
        std::memcpy(a.data(), f.seek.Data(), kEntries * 8);
        std::memcpy(b.data(), f.pts.Data(), kEntries * 8);
        std::memcpy(c.data(), f.offsets.Data(), kEntries * 8);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_MemcpyWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Publish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Attach)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
