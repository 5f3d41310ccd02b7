// OpenFile with a fresh index on a page-cached stream of about 450 MB made by
// ffmpeg, against `cat FILE > /dev/null` and `ffmsindex -f FILE` on the same
// file, in one run.
//
// Every opening uses a new hard link of the file: a new name (so no shared
// index exists yet) over the same cached pages.  Reported:
//   open      OpenFile from call to return
//   to90      OpenFile until the event that says the index is complete
//   scan      from the claim of the file to the published index, as a
//             watcher of the shared status record sees it (every 0.2 ms)
//   pauses    50 ms after each 52,428,800-byte piece
//   work      scan - pauses: reading, searching, finalising, publishing
//   lastPoll  from the publication to that event: waiting for the next poll
// Targets: work <= 0.3 x ffmsindex and work <= 2.5 x cat.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "QETm2vFile3/ComObject.h"
#include "QETm2vFile3/ComPtr.h"
#include "indexer/CIndexer.h"
#include "platform/File.h"
#include "reader/Cm2vFile3.h"
#include "storage/CStatusStorage.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kDir = "/tmp/qet-bench";
const std::string kStream = kDir + "/open_index_450mb.m2v";
constexpr std::uint64_t kTargetBytes = 450ull * 1000 * 1000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Shell(const std::string& command) { return std::system(command.c_str()); }

// A 720x576 25 fps ffmpeg stream, copied end to end up to the target size.
bool MakeStream() {
    if (fs::exists(kStream) && fs::file_size(kStream) >= kTargetBytes) return true;
    fs::create_directories(kDir);
    const std::string part = kDir + "/open_index_part.m2v";
    if (Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 20 -c:v mpeg2video -g 12 -bf 2 "
              "-b:v 20M -maxrate 20M -bufsize 4M -f mpeg2video '" +
              part + "'") != 0)
        return false;
    const std::string tmp = kStream + ".tmp";
    Shell("rm -f '" + tmp + "'");
    while (!fs::exists(tmp) || fs::file_size(tmp) < kTargetBytes)
        if (Shell("cat '" + part + "' >> '" + tmp + "'") != 0) return false;
    fs::rename(tmp, kStream);
    return true;
}

std::string FreshName() {
    static int n = 0;
    const std::string link =
        kDir + "/open_index_link" + std::to_string(::getpid()) + "_" + std::to_string(n++) + ".m2v";
    fs::remove(link);
    fs::create_hard_link(kStream, link);
    return link;
}

std::uint64_t Pieces() {
    return (fs::file_size(kStream) + NM2VIndexer::kScanPieceSize - 1) / NM2VIndexer::kScanPieceSize;
}

struct Totals {
    double cat = 0, ffmsindex = 0, open = 0, to90 = 0, scan = 0, lastPoll = 0;
} g;

void BM_Cat(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Shell("cat '" + kStream + "' > /dev/null");
        g.cat = Ms(Clock::now() - t0);
        state.SetIterationTime(g.cat / 1000.0);
    }
    state.counters["ms"] = g.cat;
}

void BM_Ffmsindex(benchmark::State& state) {
    const std::string index = kDir + "/open_index.ffindex";
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Shell("ffmsindex -f -p '" + kStream + "' '" + index + "' > /dev/null");
        g.ffmsindex = Ms(Clock::now() - t0);
        state.SetIterationTime(g.ffmsindex / 1000.0);
    }
    fs::remove(index);
    state.counters["ms"] = g.ffmsindex;
}

struct NinetySink final : StackComObject<Im2vFile3EventsSink> {
    Clock::time_point at90{};
    HRESULT STDMETHODCALLTYPE ProcessVideoFile(LONG, LONG percent, SHORT*) override {
        if (percent == 90 && at90 == Clock::time_point{}) at90 = Clock::now();
        return S_OK;
    }
};

// Times of the claim (status 2) and of the publication (status 1) of path.
struct RecordWatcher {
    explicit RecordWatcher(const std::string& path)
        : status(QETPlatform::Utf8ToUtf16(path), NM2VIndexer::IndexerNamesVariant(QETPlatform::Utf8ToUtf16(path))),
          thread([this] { Run(); }) {}
    ~RecordWatcher() { Stop(); }
    void Stop() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    void Run() {
        while (!stop) {
            QETStorage::StatusRecord record;
            if (status.LockMutex()) {
                const bool ok = status.ReadRecord(record);
                status.UnlockMutex();
                const auto now = Clock::now();
                if (ok && record.status == QETStorage::StatusIndexing && claimed == Clock::time_point{}) claimed = now;
                if (ok && record.status == QETStorage::StatusComplete) {
                    published = now;
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    QETStorage::CStatusStorage status;
    std::atomic<bool> stop{false};
    Clock::time_point claimed{}, published{};
    std::thread thread;
};

void BM_OpenFileFreshIndex(benchmark::State& state) {
    for (auto _ : state) {
        const std::string name = FreshName();
        ComPtr<Im2vFile3> reader;
        QETReader::Cm2vFile3::CreateInstance(nullptr, IID_Im2vFile3, reader.put_void());
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        NinetySink sink;
        DWORD cookie = 0;
        reader.As(IID_IConnectionPointContainer, &container);
        container->FindConnectionPoint(DIID__Im2vFile3Events, point.put());
        point->Advise(&sink, &cookie);
        const std::u16string wide = QETPlatform::Utf8ToUtf16(name);
        BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        HRESULT hr;
        Clock::time_point t0, t1, claimed, published;
        {
            RecordWatcher watcher(name);
            t0 = Clock::now();
            hr = reader->OpenFile(file);
            t1 = Clock::now();
            watcher.Stop();
            claimed = watcher.claimed;
            published = watcher.published;
        }
        SysFreeString(file);
        if (hr != S_OK || claimed == Clock::time_point{} || published == Clock::time_point{})
            state.SkipWithError("OpenFile failed or the build was not seen");
        g.open = Ms(t1 - t0);
        g.to90 = Ms(sink.at90 - t0);
        g.scan = Ms(published - claimed);
        g.lastPoll = Ms(sink.at90 - published);
        state.SetIterationTime(g.open / 1000.0);
        point->Unadvise(cookie);
        reader->CloseFile();
        fs::remove(name);
    }
    state.counters["open_ms"] = g.open;
    state.counters["to90_ms"] = g.to90;
    state.counters["scan_ms"] = g.scan;
}

}  // namespace

BENCHMARK(BM_Cat)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ffmsindex)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFileFreshIndex)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!MakeStream()) {
        std::fprintf(stderr, "could not make %s with ffmpeg\n", kStream.c_str());
        return 1;
    }
    // Into the page cache before anything is timed.
    Shell("cat '" + kStream + "' > /dev/null");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double pauses = 50.0 * static_cast<double>(Pieces());
    const double work = g.scan - pauses;
    std::printf("\nstream %.1f MB, %llu pieces\n", static_cast<double>(fs::file_size(kStream)) / 1e6,
                static_cast<unsigned long long>(Pieces()));
    std::printf("open %.1f ms, to 90 %.1f ms, scan %.1f ms, pauses %.0f ms, last poll %.1f ms\n", g.open, g.to90,
                g.scan, pauses, g.lastPoll);
    std::printf("scan work %.1f ms; cat %.1f ms; ffmsindex %.1f ms\n", work, g.cat, g.ffmsindex);
    if (g.ffmsindex > 0 && g.cat > 0)
        std::printf("work / ffmsindex = %.3f (target <= 0.3), work / cat = %.3f (target <= 2.5)\n", work / g.ffmsindex,
                    work / g.cat);
    return 0;
}
