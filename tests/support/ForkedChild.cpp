/*
 * Carries a function's string from a forked child to the parent over a pipe, and one-byte signals
 * over another. The constructor forks and runs the body; Finish drains the pipe before it reaps,
 * since a child whose result is larger than the pipe's buffer cannot exit until someone reads.
 * Both waits share one deadline. The stored pid tells the destructor whether a child is left to
 * kill.
 */
#include "tests/support/ForkedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace qet_test {

namespace {

// One write may take only part of the text, so the loop resumes at done; an error other than EINTR
// ends it.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Milliseconds left until the deadline, at least 0.
int MsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for fd to be readable until the deadline.
bool Readable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // poll reports a hang-up too, so a closed pipe counts as readable and the next read
        // returns 0.
        return ready > 0;
    }
}

}  // namespace

ForkedChild::ForkedChild(const std::function<std::string()>& body) {
    int fds[2];
    // Close-on-exec keeps the write end out of programs started meanwhile, which would hold the
    // pipe open past the child's end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid_ == 0) {
        ::close(fds[0]);
        int code = 0;
        try {
            WriteAll(fds[1], body());
        } catch (...) {
            code = 2;
        }
        // No exit handlers: they are the parent's (the test runner's).
        ::_exit(code);
    }
    ::close(fds[1]);
    // With the parent's write end closed, the child's exit brings the end of file that stops
    // Finish's read loop.
    fromChild_ = fds[0];
}

ForkedChild::~ForkedChild() {
    if (fromChild_ >= 0) ::close(fromChild_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

ForkedOutcome ForkedChild::Finish(std::chrono::seconds limit) {
    ForkedOutcome outcome;
    if (pid_ <= 0) return outcome;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (Readable(fromChild_, deadline)) {
        const ssize_t n = ::read(fromChild_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once reaped, the number may go to another process, so the destructor must not signal
            // it.
            pid_ = -1;
            outcome.ended = WIFEXITED(status);
            if (outcome.ended) outcome.exitCode = WEXITSTATUS(status);
            return outcome;
        }
        if ((done < 0 && errno != EINTR) || MsLeft(deadline) == 0) return outcome;  // the destructor kills it
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Baton::Baton() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

Baton::~Baton() {
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

void Baton::Pass() {
    const char one = 1;
    while (::write(fds_[1], &one, 1) < 0 && errno == EINTR) {
    }
}

bool Baton::Await(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char one = 0;
    // This object's own write end stays open, so a peer that dies brings no end of file and only
    // the limit ends the wait. Each Await takes one byte, that is one Pass.
    while (Readable(fds_[0], deadline)) {
        const ssize_t n = ::read(fds_[0], &one, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
    return false;
}

}  // namespace qet_test
