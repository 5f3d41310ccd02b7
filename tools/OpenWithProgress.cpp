#include "tools/OpenWithProgress.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "hostkit/BstrText.h"
#include "tools/Cli.h"

namespace qetm2v {

namespace {

// This is a type that a signal handler may portably write. The handler does no more than set it,
// since printing or calling the reader is not allowed at that point.
volatile sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

// The opening's event sink; the reader holds references to it only while it
// is advised.
class ProgressSink final : public ComObject<Im2vFile3EventsSink> {
public:
    ProgressSink(Im2vFile3* reader, bool draw, double fileBytes)
        : reader_(reader), bar_("indexing", draw), fileBytes_(fileBytes) {}

    HRESULT STDMETHODCALLTYPE ProcessVideoFile(LONG, LONG percent, SHORT* cancel) override {
        if (g_interrupted && cancel) *cancel = -1;
        // Polling events carry 20 + 70 % of the index progress.
        if (percent >= 20 && percent < 90) {
            const double done = (percent - 20) / 70.0;
            bar_.Update(done, done * fileBytes_);
        }
        // From the first poll on; a build of our own may end before the next.
        if (percent >= 20) TellAboutStalledBuilder();
        return S_OK;
    }

    void Finish() { bar_.Clear(); }

private:
    // Waiting on another process's build that shows no progress (it may be
    // stopped): say so once per stall, and how to get out; and why, when the
    // reader gives up on it and builds the index alone.
    void TellAboutStalledBuilder() {
        ComPtr<IQETm2vIndexInspect> inspect;
        if (FAILED(reader_->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void()))) return;
        LONG state = QET_SHARE_SHARED, pid = 0, stalledMs = 0;
        if (FAILED(inspect->get_Sharing(&state, &pid, &stalledMs))) return;
        if (state == QET_SHARE_PRIVATE && waited_) {
            waited_ = false;
            ComBstr reason;
            if (FAILED(inspect->get_SharingReason(reason.put()))) return;
            bar_.Clear();
            std::cerr << "qetm2v: " << QETHostKit::Utf8(reason.get()) << "; indexing the file here alone" << std::endl;
            return;
        }
        waited_ = state == QET_SHARE_WAITING;
        if (state != QET_SHARE_WAITING || stalledMs < kStallNoticeMs) {
            told_ = false;
            return;
        }
        if (told_) return;
        told_ = true;
        bar_.Clear();
        const std::string who = pid > 0 ? "process " + std::to_string(pid) : "another process";
        std::cerr << "qetm2v: waiting for " << who << ", which is building the index of this file and has made no "
                  << "progress for " << stalledMs / 1000 << " s; Ctrl-C cancels" << std::endl;
    }

    static constexpr LONG kStallNoticeMs = 2000;
    Im2vFile3* reader_;
    bool told_ = false;
    bool waited_ = false;  // the last look found the reader waiting on a builder
    ProgressBar bar_;
    double fileBytes_;
};

// A file that cannot be examined counts as 0 bytes; this affects just the byte figure given to the
// bar.
double FileBytes(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

}  // namespace

OpenOutcome OpenWithProgress(Im2vFile3* reader, const std::string& file, bool drawProgress) {
    OpenOutcome outcome;
    // Without memory for a sink the opening goes on without progress.
    const ComPtr<ProgressSink> sink = MakeComObject<ProgressSink>(reader, drawProgress, FileBytes(file));
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    bool advised = sink && SUCCEEDED(reader->QueryInterface(IID_IConnectionPointContainer, container.put_void())) &&
                   SUCCEEDED(container->FindConnectionPoint(DIID__Im2vFile3Events, point.put())) &&
                   SUCCEEDED(point->Advise(sink.get(), &cookie));

    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    g_interrupted = 0;
    ::sigaction(SIGINT, &action, &previous);

    const ComBstr name = QETHostKit::MakeBstr(file);
    const auto start = std::chrono::steady_clock::now();
    outcome.hr = reader->OpenFile(name.get());
    outcome.openMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    ::sigaction(SIGINT, &previous, nullptr);
    outcome.interrupted = g_interrupted != 0;
    if (sink) sink->Finish();
    if (advised) point->Unadvise(cookie);
    return outcome;
}

int OpenExitCode(const OpenOutcome& outcome, const std::string& file) {
    // Failure is tested first, so a cancelled opening that failed prints one error line, not two.
    if (FAILED(outcome.hr)) return qetcli::ReportFileFailure(outcome.hr, file);
    if (outcome.interrupted) {
        // Ctrl-C after the last event: the opening went through, the user
        // still asked to stop.
        std::cerr << "qetm2v: " << file << ": " << qetcli::HResultHex(MakeHResult(0x8004030Eu))
                  << " File Open is cancelled" << std::endl;
        return qetcli::kExitCancelled;
    }
    return qetcli::kExitOk;
}

}  // namespace qetm2v
