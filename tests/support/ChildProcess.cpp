/*
 * Runs a program with its stdin and stdout on two pipes and exchanges lines with it. Send writes
 * straight to the pipe, while ReadLine collects chunks in buffered_ until a newline turns up. The
 * process id and both descriptors are -1 when absent, so Kill, Wait and the destructor can follow
 * one another, and a failed start shows up as missing replies.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qet_test {

std::string HelperProgram(const std::string& name) { return std::string(QET_BINARY_DIR) + "/tests/" + name; }

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of programs started later, where a stray write end would
    // hold back the end of file that ReadLine relies on. The child's own copies on 0 and 1 stay
    // open, as dup2 does not carry the flag over.
    if (argv.empty() || ::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        return;
    }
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

ChildProcess::~ChildProcess() {
    Kill();
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
}

void ChildProcess::Send(const std::string& line) {
    const std::string text = line + "\n";
    if (toChild_ >= 0) (void)!::write(toChild_, text.data(), text.size());
}

std::optional<std::string> ChildProcess::ReadLine() {
    for (;;) {
        // Lines left from an earlier chunk are served before anything new is read.
        const auto nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        if (fromChild_ < 0) return std::nullopt;
        struct pollfd p {
            fromChild_, POLLIN, 0
        };
        const int rc = ::poll(&p, 1, 60000);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return std::nullopt;
        char chunk[1024];
        const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
        // End of file or an error; an unfinished last line stays in buffered_ and is not returned.
        if (n <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ChildProcess::ReadUntil(const std::string& prefix, std::vector<std::string>* skipped) {
    while (auto line = ReadLine()) {
        if (line->rfind(prefix, 0) == 0) return line;
        if (skipped) skipped->push_back(*line);
    }
    return std::nullopt;
}

void ChildProcess::Kill() {
    // Also keeps -1 away from kill, which would signal every process this one is allowed to.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

int ChildProcess::Wait() {
    // Must come before the wait: a child that reads until end of file would otherwise never exit.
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

}  // namespace qet_test
