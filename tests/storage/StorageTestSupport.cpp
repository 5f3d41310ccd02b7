#include "StorageTestSupport.h"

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

#include "platform/UserScope.h"

namespace qet_storage_test {

namespace {
std::atomic<int> g_counter{0};
}

void ScopedShmRoot::SetUp() {
    root_ = "/dev/shm/qet-storage-test-" + std::to_string(::getpid()) + "-" + std::to_string(g_counter++);
    std::filesystem::remove_all(root_);
    ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0) << std::strerror(errno);
    QETPlatform::UserScope::SetRootForTesting(root_);
}

void ScopedShmRoot::TearDown() {
    QETPlatform::UserScope::SetRootForTesting("/dev/shm");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::string ScopedShmRoot::ScopeDir() const { return root_ + "/qetm2v-" + std::to_string(::geteuid()); }

bool ScopedShmRoot::ObjectExists(const std::string& fileName) const {
    struct stat st {};
    return ::lstat(ObjectPath(fileName).c_str(), &st) == 0;
}

Peer::Peer(const std::string& root, const std::string& mediaPath) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    const std::string program = std::string(QET_BINARY_DIR) + "/tests/storage_peer";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execl(program.c_str(), program.c_str(), root.c_str(), mediaPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
}

Peer::~Peer() {
    if (pid_ > 0) Kill();
    if (toPeer_ >= 0) ::close(toPeer_);
    if (fromPeer_ >= 0) ::close(fromPeer_);
}

void Peer::Send(const std::string& command) {
    const std::string line = command + "\n";
    if (toPeer_ >= 0) (void)!::write(toPeer_, line.data(), line.size());
}

std::optional<std::string> Peer::Reply() {
    for (;;) {
        const auto nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        if (fromPeer_ < 0) return std::nullopt;
        struct pollfd p {fromPeer_, POLLIN, 0};
        const int rc = ::poll(&p, 1, 60000);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return std::nullopt;
        char chunk[512];
        const ssize_t n = ::read(fromPeer_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string Peer::Ask(const std::string& command) {
    Send(command);
    return Reply().value_or("<no reply>");
}

void Peer::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

int Peer::Wait() {
    if (toPeer_ >= 0) {
        ::close(toPeer_);
        toPeer_ = -1;
    }
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

}  // namespace qet_storage_test
