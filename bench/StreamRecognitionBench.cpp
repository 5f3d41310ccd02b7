// The stream recognition's scan of its 327,680-byte window against a
// reference scan with glibc's memmem over the same bytes.
#include <benchmark/benchmark.h>
#include <string.h>

#include <random>
#include <vector>

#include "indexer/StreamRecognition.h"

namespace {

// Random bytes without the two start codes: the scan has to look at all of them.
const std::vector<unsigned char>& Window() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(NM2VIndexer::kRecognitionBytes);
        std::mt19937 gen(1);
        for (auto& x : b) x = static_cast<unsigned char>(gen() | 0x80);  // no zero bytes...
        for (std::size_t i = 0; i < b.size(); i += 97) b[i] = 0;         // ...but some zeros to stop on
        return b;
    }();
    return bytes;
}

void BM_RecognitionScan(benchmark::State& state) {
    const auto& w = Window();
    for (auto _ : state) benchmark::DoNotOptimize(NM2VIndexer::HasSequenceAndGroupStartCodes(w.data(), w.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.size()));
}
BENCHMARK(BM_RecognitionScan);

// Reference: two memmem passes, the usual way to find fixed patterns.
void BM_ReferenceMemmem(benchmark::State& state) {
    const auto& w = Window();
    static const unsigned char seq[] = {0, 0, 1, 0xB3};
    static const unsigned char gop[] = {0, 0, 1, 0xB8};
    for (auto _ : state) {
        bool found = memmem(w.data(), w.size(), seq, 4) != nullptr && memmem(w.data(), w.size(), gop, 4) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(w.size()));
}
BENCHMARK(BM_ReferenceMemmem);

}  // namespace

BENCHMARK_MAIN();
