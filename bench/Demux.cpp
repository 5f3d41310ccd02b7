// Demuxer throughput on page-cached containers made at bench time: a 200+ MB
// transport stream and program stream around the scanner bench's video (with
// MP2 audio beside it), demuxed in pieces of the scan thread's size, against
// a plain memcpy of the same bytes in the same pieces; and the index scan of
// the transport stream against the scan of the video ffmpeg extracts from it,
// both in the scan thread's steps.  Prints GB/s and the ratios measured in
// this run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ThroughputReporter.h"
#include "demux/ContainerProbe.h"
#include "demux/Demuxer.h"
#include "indexer/FileScanner.h"
#include "platform/File.h"

namespace {

using namespace QETDemux;

constexpr std::size_t kPiece = 52428800;
constexpr std::uint64_t kMinBytes = 200ull * 1024 * 1024;
const std::string kDir = "/tmp/qet-bench";

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// The scanner bench's stream (made here the same way when it is not there).
std::string Video() {
    const std::string path = kDir + "/scanner-8mbit-210s.m2v";
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) >= kMinBytes && !ec) return path;
    std::fprintf(stderr, "making %s ...\n", path.c_str());
    Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 210 -vf noise=alls=12:allf=t "
        "-c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2 -f mpeg2video '" +
        path + ".tmp' && mv '" + path + ".tmp' '" + path + "'");
    return path;
}

struct Mapped {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

Mapped Map(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) std::exit(1);
    void* map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) std::exit(1);
    Mapped m{static_cast<const std::uint8_t*>(map), std::size_t(st.st_size)};
    unsigned sum = 0;
    for (std::size_t i = 0; i < m.size; i += 4096) sum += m.data[i];
    benchmark::DoNotOptimize(sum);
    return m;
}

std::string ContainerPath(const std::string& name) { return kDir + "/demux-8mbit-210s." + name; }

Mapped Container(const std::string& name, const std::string& format) {
    std::filesystem::create_directories(kDir);
    const std::string path = ContainerPath(name);
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) < kMinBytes || ec) {
        const std::string video = Video();
        std::fprintf(stderr, "making %s ...\n", path.c_str());
        Run("ffmpeg -v error -y -fflags +genpts -r 25 -i '" + video +
            "' -f lavfi -i sine=frequency=440:sample_rate=48000 -t 210 "
            "-map 0:v -map 1:a -c:v copy -c:a mp2 -f " +
            format + " '" + path + ".tmp' && mv '" + path + ".tmp' '" + path + "'");
    }
    return Map(path);
}

const Mapped& Transport() {
    static const Mapped m = Container("ts", "mpegts");
    return m;
}
// The transport stream's video as ffmpeg extracts it.
const Mapped& TransportVideo() {
    static const Mapped m = [] {
        Transport();
        const std::string ts = ContainerPath("ts"), path = ts + ".video.m2v";
        std::error_code ec;
        if (std::filesystem::file_size(path, ec) == 0 || ec)
            Run("ffmpeg -v error -y -i '" + ts + "' -map 0:v:0 -c copy -f mpeg2video '" + path + ".tmp' && mv '" +
                path + ".tmp' '" + path + "'");
        return Map(path);
    }();
    return m;
}
const Mapped& Program() {
    static const Mapped m = Container("vob", "vob");
    return m;
}

// The reference: the same bytes copied piece by piece into one buffer.
void CopyPieces(benchmark::State& state, const Mapped& m) {
    std::vector<std::uint8_t> to(kPiece);
    for (auto _ : state) {
        for (std::size_t off = 0; off < m.size; off += kPiece) {
            const std::size_t n = std::min(kPiece, m.size - off);
            std::memcpy(to.data(), m.data + off, n);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * m.size));
}

// The whole file demuxed piece by piece; each piece's output is taken and
// the chunk cleared, as the scan does.
void DemuxPieces(benchmark::State& state, const Mapped& m) {
    const ContainerReport report = ProbeContainer(m.data, std::min(m.size, kContainerProbeBytes));
    if (report.video < 0) {
        state.SkipWithError("no video stream found");
        return;
    }
    std::unique_ptr<CDemuxer> demuxer = MakeDemuxer(report.Selection());
    EsChunk out;
    std::uint64_t es = 0, runs = 0;
    for (auto _ : state) {
        demuxer->Reset(report.firstPacket, false);
        es = runs = 0;
        for (std::size_t off = std::size_t(report.firstPacket); off < m.size; off += kPiece) {
            out.Clear();
            demuxer->Push(m.data + off, std::min(kPiece, m.size - off), out);
            es += out.bytes.size();
            runs += out.runs.size();
            benchmark::DoNotOptimize(out.bytes.data());
        }
        out.Clear();
        demuxer->Finish(out);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * m.size));
    state.counters["es_bytes"] = double(es);
    state.counters["runs"] = double(runs);
}

// The reference for the scan: the file read as the scan thread reads it, in
// steps of kScanStep bytes into one buffer, and nothing more (what `cat`
// costs, in this process).
void ReadSteps(benchmark::State& state, const std::string& path) {
    QETPlatform::File file = QETPlatform::File::OpenForRead(std::u16string(path.begin(), path.end()));
    std::vector<std::uint8_t> buffer(NM2VIndexer::kScanStep);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::int64_t got; (got = file.ReadAt(buffer.data(), buffer.size(), bytes)) > 0;)
            bytes += std::uint64_t(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}

// The index scan of the file as the scan thread runs it (ScanFile: the
// container demuxed as it is read).
void ScanWholeFile(benchmark::State& state, const std::string& path, const VideoSelection& selection) {
    std::uint32_t entries = 0;
    for (auto _ : state) {
        NM2VIndexer::CPieceScanner scanner;
        scanner.SetContainer(selection);
        if (!NM2VIndexer::ScanFile(std::u16string(path.begin(), path.end()), kPiece, scanner))
            return state.SkipWithError("the scan failed");
        entries = scanner.Pts().Length();
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * std::filesystem::file_size(path)));
    state.counters["entries"] = double(entries);
}

std::string TransportVideoPath() {
    TransportVideo();
    return ContainerPath("ts") + ".video.m2v";
}

void BM_ReadTransport(benchmark::State& state) {
    Transport();
    ReadSteps(state, ContainerPath("ts"));
}
void BM_ScanTransport(benchmark::State& state) {
    const Mapped& m = Transport();
    ScanWholeFile(state, ContainerPath("ts"),
                  ProbeContainer(m.data, std::min(m.size, kContainerProbeBytes)).Selection());
}
void BM_ReadTransportVideo(benchmark::State& state) { ReadSteps(state, TransportVideoPath()); }
void BM_ScanTransportVideo(benchmark::State& state) { ScanWholeFile(state, TransportVideoPath(), {}); }

void BM_MemcpyTransport(benchmark::State& state) { CopyPieces(state, Transport()); }
void BM_DemuxTransport(benchmark::State& state) { DemuxPieces(state, Transport()); }
void BM_MemcpyProgram(benchmark::State& state) { CopyPieces(state, Program()); }
void BM_DemuxProgram(benchmark::State& state) { DemuxPieces(state, Program()); }

BENCHMARK(BM_MemcpyTransport)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DemuxTransport)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MemcpyProgram)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DemuxProgram)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadTransport)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ScanTransport)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadTransportVideo)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ScanTransportVideo)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::fprintf(stderr, "transport stream: %.1f MB, program stream: %.1f MB\n", double(Transport().size) / 1e6,
                 double(Program().size) / 1e6);
    qet_bench::CThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto get = [&](const char* name) { return reporter.Gbps(name); };
    const double tsCopy = get("BM_MemcpyTransport"), ts = get("BM_DemuxTransport");
    const double psCopy = get("BM_MemcpyProgram"), ps = get("BM_DemuxProgram");
    std::printf("\nGB/s (1e9 bytes/s): transport demux %.2f, memcpy %.2f; program demux %.2f, memcpy %.2f\n", ts,
                tsCopy, ps, psCopy);
    if (ts > 0 && ps > 0)
        std::printf("time against memcpy of the same bytes: transport %.2fx, program %.2fx (target: 1.5x)\n",
                    tsCopy / ts, psCopy / ps);
    // The scans against reading the same file, as bench/compare holds them against cat.
    const double readTs = get("BM_ReadTransport"), scanTs = get("BM_ScanTransport");
    const double readEs = get("BM_ReadTransportVideo"), scanEs = get("BM_ScanTransportVideo");
    if (scanTs > 0 && scanEs > 0)
        std::printf(
            "index scan GB/s: transport %.2f (reading it %.2f), its video %.2f (reading it %.2f); scan time "
            "against reading: transport %.2fx (target: 1.5x), its video %.2fx\n",
            scanTs, readTs, scanEs, readEs, readTs / scanTs, readEs / scanEs);
    benchmark::Shutdown();
    return 0;
}
