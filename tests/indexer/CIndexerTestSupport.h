// Shared pieces of the indexer and open-sequence tests: a private shared-memory
// root per test, private copies of test streams (so that no two tests, nor two
// test programs running at once, meet each other's shared index), the index
// that a plain whole-file scan gives, helper processes driven through pipes,
// and a look at this process's threads.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/FileScanner.h"
#include "indexer/FinalizeIndex.h"
#include "platform/File.h"
#include "platform/UserScope.h"
#include "tests/support/TestStreams.h"

namespace indexer_test {

inline std::atomic<int> g_rootCounter{0};

// Points the user scope at a fresh directory for the test's duration.
class ShmRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = "/dev/shm/qet-indexer-test-" + std::to_string(::getpid()) + "-" + std::to_string(g_rootCounter++);
        std::filesystem::remove_all(root_);
        ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0) << std::strerror(errno);
        previousRoot_ = QETPlatform::UserScope::Root();
        QETPlatform::UserScope::SetRootForTesting(root_);
        dir_ = qet_test::TempDir();
    }
    void TearDown() override {
        QETPlatform::UserScope::SetRootForTesting(previousRoot_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        std::filesystem::remove_all(dir_, ec);
    }

    // A private copy of a test stream, under a name no other test uses.
    std::string CopyOf(const std::string& recipe, const std::string& as = "clip.m2v") {
        const std::string source = qet_test::TestStream(recipe);
        const std::string target = dir_ + "/" + as;
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    // Entries in the user scope directory (sections, mutexes, markers).
    std::vector<std::string> ScopeObjects() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(QETPlatform::UserScope::DirectoryPath(), ec))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::string root_;
    std::string previousRoot_;
    std::string dir_;
};

struct PlainIndex {
    NM2VIndexer::SeekTable seek;
    NM2VIndexer::PtsTable pts;
    NM2VIndexer::OffsetTable offsets;
    double duration = -1.0;
};

// The index of one scan of the whole file in a single piece.
inline PlainIndex ReferenceIndex(const std::string& path) {
    PlainIndex index;
    std::vector<unsigned char> bytes = qet_test::ReadFileBytes(path);
    NM2VIndexer::CPieceScanner scanner;
    scanner.ScanPiece(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
    scanner.Finish();
    EXPECT_TRUE(NM2VIndexer::FinalizeIndex(index.seek, scanner.State(), &index.duration));
    index.pts.CopyFrom(scanner.Pts());
    index.offsets.CopyFrom(scanner.Offsets());
    return index;
}

inline std::string HelperProgram(const std::string& name) { return std::string(QET_BINARY_DIR) + "/tests/" + name; }

// A child process running one of the test helper programs; its stdin and
// stdout are pipes read line by line.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~ChildProcess() {
        Kill();
        if (toChild_ >= 0) ::close(toChild_);
        if (fromChild_ >= 0) ::close(fromChild_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        if (toChild_ >= 0) (void)!::write(toChild_, text.data(), text.size());
    }
    // The next line, or nullopt when the child ended or stayed silent for a
    // minute.  The limit only keeps a hang from stalling the suite.
    std::optional<std::string> ReadLine() {
        for (;;) {
            const auto nl = buffered_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                return line;
            }
            if (fromChild_ < 0) return std::nullopt;
            struct pollfd p {fromChild_, POLLIN, 0};
            const int rc = ::poll(&p, 1, 60000);
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0) return std::nullopt;
            char chunk[1024];
            const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Lines until one starts with prefix (returned), or nullopt.
    std::optional<std::string> ReadUntil(const std::string& prefix, std::vector<std::string>* skipped = nullptr) {
        while (auto line = ReadLine()) {
            if (line->rfind(prefix, 0) == 0) return line;
            if (skipped) skipped->push_back(*line);
        }
        return std::nullopt;
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Closes the child's stdin and reaps it; its exit status.
    int Wait() {
        if (toChild_ >= 0) {
            ::close(toChild_);
            toChild_ = -1;
        }
        if (pid_ <= 0) return -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
};

// The nice value of every thread of this process.
inline std::vector<int> ThreadNiceValues() {
    std::vector<int> nices;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(e.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string f;
        // After the command: state is field 3; nice is field 19.
        for (int i = 3; i <= 19 && fields >> f; ++i)
            if (i == 19) nices.push_back(std::stoi(f));
    }
    return nices;
}

inline std::size_t ThreadCount() { return ThreadNiceValues().size(); }

}  // namespace indexer_test
