// A function run in a child made by fork() alone (no exec), the way a host
// that forks workers runs them, and what it returned.  A child that has not
// ended within the limit is killed, so that a hang fails the calling test
// instead of stalling the suite; no test measures time with the limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace qet_test {

struct ForkedOutcome {
    bool ended = false;  // exited by itself within the limit
    int exitCode = -1;   // 0 once the body returned; 2 when it threw
    std::string output;  // what the body returned
};

// The body runs in the child only: its gtest assertions would not reach the
// parent, so it reports through its result, which the parent checks.
class ForkedChild {
public:
    explicit ForkedChild(const std::function<std::string()>& body);
    ~ForkedChild();  // kills the child if it still runs
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    bool Started() const { return pid_ > 0; }
    // Waits for the child's result and its end.
    ForkedOutcome Finish(std::chrono::seconds limit = std::chrono::seconds(60));

private:
    pid_t pid_ = -1;
    int fromChild_ = -1;
};

inline ForkedOutcome RunForked(const std::function<std::string()>& body) { return ForkedChild(body).Finish(); }

// A one-way signal between a parent and a child forked after it was made.
class Baton {
public:
    Baton();
    ~Baton();
    Baton(const Baton&) = delete;
    Baton& operator=(const Baton&) = delete;

    void Pass();
    // True once passed; false after the limit.
    bool Await(std::chrono::seconds limit = std::chrono::seconds(60));

private:
    int fds_[2] = {-1, -1};
};

}  // namespace qet_test
