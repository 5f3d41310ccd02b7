// Openings through the reader's public API, for bench/compare: in one process,
// a fresh opening of FILE (the scan, ScanPause 0 unless PAUSE is given), then
// ROUNDS openings by new readers while the first holds the index (attached),
// then ROUNDS openings from the first reader's settings document (restored),
// then ROUNDS new processes that each attach once and read one picture; every
// reader with DecoderThreads THREADS when given.  Prints "fresh_ms X",
// "attach_ms MEDIAN MIN", "restored_ms MEDIAN MIN", "document_chars N",
// "process_attach_ms MEDIAN MIN" and "process_first_read_ms MEDIAN MIN" (the
// first ReadVideo after such an opening, which starts the decoder).
//
//   qet_opens FILE ROUNDS [PAUSE [THREADS]]
//   qet_opens --attach-once FILE THREADS    (the child: "OPEN_MS READ_MS")
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QETm2vFile3.h"
#include "hostkit/ReaderCreation.h"
#include "hostkit/ReaderParams.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int g_threads = -1;  // -1: the reader's default

ComPtr<Im2vFile3> NewReader() {
    ComPtr<Im2vFile3> reader;
    if (FAILED(QETHostKit::CreateReader(&reader))) std::exit(2);
    if (g_threads >= 0) QETHostKit::SetIntegerParam(reader.get(), qetparam::kDecoderThreads.Wide(), g_threads);
    return reader;
}

// OpenFile's time in ms; exits on failure.
double TimedOpen(Im2vFile3* reader, const std::string& file) {
    const std::u16string wide(file.begin(), file.end());  // the bench's paths are ASCII
    BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    const Clock::time_point start = Clock::now();
    const HRESULT hr = reader->OpenFile(name);
    const double ms = MsSince(start);
    SysFreeString(name);
    if (FAILED(hr)) {
        std::fprintf(stderr, "qet_opens: OpenFile failed: 0x%08X\n", static_cast<unsigned>(hr));
        std::exit(2);
    }
    return ms;
}

LONG IndexSource(Im2vFile3* reader) {
    ComPtr<IQETm2vIndexInspect> inspect;
    LONG source = -1;
    if (SUCCEEDED(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void())))
        inspect->get_IndexSource(&source);
    return source;
}

void PrintMedianMin(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s %.3f %.3f\n", what, ms[ms.size() / 2], ms.front());
}

// The child of the process rounds: one attached opening, one decoded picture.
int AttachOnce(const std::string& file) {
    ComPtr<Im2vFile3> reader = NewReader();
    const double open = TimedOpen(reader.get(), file);
    if (IndexSource(reader.get()) != QET_INDEX_ATTACHED) std::fprintf(stderr, "qet_opens: not attached\n");
    ComPtr<IUnknown> video;
    const Clock::time_point start = Clock::now();
    reader->ReadVideo(video.put());
    const double read = MsSince(start);
    if (!video) {
        std::fprintf(stderr, "qet_opens: no first picture\n");
        return 2;
    }
    std::printf("%.3f %.3f\n", open, read);
    return 0;
}

// Runs `qet_opens --attach-once FILE THREADS` and reads its two times.
bool RunAttachChild(const std::string& file, double* open, double* read) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string threads = std::to_string(g_threads);
    std::string self = "/proc/self/exe", flag = "--attach-once", path = file, count = threads;
    char* argv[] = {self.data(), flag.data(), path.data(), count.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    char chunk[256];
    for (ssize_t n; rc == 0 && (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, chunk + n);
    close(pipeFds[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return std::sscanf(out.c_str(), "%lf %lf", open, read) == 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--attach-once") == 0) {
        g_threads = std::atoi(argv[3]);
        return AttachOnce(argv[2]);
    }
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: qet_opens FILE ROUNDS [PAUSE [THREADS]]\n");
        return 2;
    }
    const std::string file = argv[1];
    const int rounds = std::max(1, std::atoi(argv[2]));
    if (argc == 5) g_threads = std::atoi(argv[4]);
    ComPtr<Im2vFile3> holder = NewReader();
    QETHostKit::SetIntegerParam(holder.get(), qetparam::kScanPause.Wide(), argc >= 4 ? std::atoi(argv[3]) : 0);
    const double fresh = TimedOpen(holder.get(), file);
    if (IndexSource(holder.get()) != QET_INDEX_SCANNED)
        std::fprintf(stderr, "qet_opens: the first opening did not scan\n");
    std::printf("fresh_ms %.3f\n", fresh);

    std::vector<double> attach;
    for (int i = 0; i < rounds; ++i) {
        ComPtr<Im2vFile3> r = NewReader();
        attach.push_back(TimedOpen(r.get(), file));
        if (IndexSource(r.get()) != QET_INDEX_ATTACHED) std::fprintf(stderr, "qet_opens: not attached\n");
        r->CloseFile();
    }
    PrintMedianMin("attach_ms", attach);

    std::string document;
    QETHostKit::GetTextParam(holder.get(), qetparam::kSettingsXml.Wide(), &document);
    std::printf("document_chars %zu\n", document.size());
    std::vector<double> restored;
    for (int i = 0; i < rounds; ++i) {
        ComPtr<Im2vFile3> r = NewReader();
        QETHostKit::SetTextParam(r.get(), qetparam::kSettingsXml.Wide(), document);
        restored.push_back(TimedOpen(r.get(), file));
        if (IndexSource(r.get()) != QET_INDEX_RESTORED) std::fprintf(stderr, "qet_opens: not restored\n");
        r->CloseFile();
    }
    PrintMedianMin("restored_ms", restored);

    std::vector<double> processOpen, processRead;
    for (int i = 0; i < rounds; ++i) {
        double open = 0.0, read = 0.0;
        if (!RunAttachChild(file, &open, &read)) {
            std::fprintf(stderr, "qet_opens: the attaching process failed\n");
            return 2;
        }
        processOpen.push_back(open);
        processRead.push_back(read);
    }
    PrintMedianMin("process_attach_ms", processOpen);
    PrintMedianMin("process_first_read_ms", processRead);
    holder->CloseFile();
    return 0;
}
