#include "tools/OpenWithProgress.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "tools/Cli.h"

namespace qetm2v {

namespace {

volatile sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

using Clock = std::chrono::steady_clock;

// A plain event sink owned by the opening; the reader holds references to it
// only while it is advised.
class ProgressSink final : public Im2vFile3EventsSink {
public:
    ProgressSink(bool draw, double fileBytes) : draw_(draw), fileBytes_(fileBytes) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_Im2vFile3EventsSink) {
            *ppv = static_cast<Im2vFile3EventsSink*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

    HRESULT STDMETHODCALLTYPE ProcessVideoFile(LONG, LONG percent, SHORT* cancel) override {
        if (g_interrupted && cancel) *cancel = -1;
        if (draw_ && percent >= 20 && percent < 90) Draw(percent);
        return S_OK;
    }

    // Ends the bar's line, if one was drawn.
    void Finish() {
        if (drawn_) std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    // Polling events carry 20 + 70 % of the index progress.
    void Draw(LONG percent) {
        const Clock::time_point now = Clock::now();
        if (!drawn_) started_ = now;
        const double done = (percent - 20) / 70.0;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double bytes = done * fileBytes_;
        const double rate = seconds > 0.0 ? bytes / seconds : 0.0;
        char left[32] = "--:--";
        if (rate > 0.0) {
            const long s = static_cast<long>((fileBytes_ - bytes) / rate + 0.5);
            std::snprintf(left, sizeof left, "%ld:%02ld", s / 60, s % 60);
        }
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(done * kWidth);
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\rindexing [%s] %3d%%  %7.1f MB/s  %s left ", bar, static_cast<int>(done * 100.0),
                     rate / 1e6, left);
        std::fflush(stderr);
        drawn_ = true;
    }

    ULONG refs_ = 1;
    bool draw_;
    double fileBytes_;
    bool drawn_ = false;
    Clock::time_point started_{};
};

double FileBytes(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

}  // namespace

bool ProgressWanted(bool asked) { return asked || ::isatty(STDERR_FILENO) == 1; }

OpenOutcome OpenWithProgress(Im2vFile3* reader, const std::string& file, bool drawProgress) {
    OpenOutcome outcome;
    ProgressSink sink(drawProgress, FileBytes(file));
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    bool advised = SUCCEEDED(reader->QueryInterface(IID_IConnectionPointContainer, container.put_void())) &&
                   SUCCEEDED(container->FindConnectionPoint(DIID__Im2vFile3Events, point.put())) &&
                   SUCCEEDED(point->Advise(&sink, &cookie));

    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    g_interrupted = 0;
    ::sigaction(SIGINT, &action, &previous);

    qetcli::Bstr name(file);
    const Clock::time_point start = Clock::now();
    outcome.hr = reader->OpenFile(name.get());
    outcome.openMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    ::sigaction(SIGINT, &previous, nullptr);
    outcome.interrupted = g_interrupted != 0;
    sink.Finish();
    if (advised) point->Unadvise(cookie);
    return outcome;
}

int OpenExitCode(const OpenOutcome& outcome) {
    if (FAILED(outcome.hr)) return qetcli::ReportFailure(outcome.hr);
    if (outcome.interrupted) {
        // Ctrl-C after the last event: the opening went through, the user
        // still asked to stop.
        std::cerr << "qetm2v: " << qetcli::HResultHex(MakeHResult(0x8004030Eu)) << " File Open is cancelled"
                  << std::endl;
        return qetcli::kExitCancelled;
    }
    return qetcli::kExitOk;
}

}  // namespace qetm2v
