// Shared pieces of the storage tests: a private scope root per test, so that
// tests never meet each other's objects, and peer processes (storage_peer)
// driven line by line.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qet_storage_test {

// A fresh directory on /dev/shm that stands for the shared-memory root while
// the test runs; removed afterwards.
class ScopedShmRoot : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& Root() const { return root_; }
    // The user's scope directory under this root.
    std::string ScopeDir() const;
    std::string ObjectPath(const std::string& fileName) const { return ScopeDir() + "/" + fileName; }
    bool ObjectExists(const std::string& fileName) const;

private:
    std::string root_;
};

// A storage_peer process with its own scope root and media path.
class Peer {
public:
    Peer(const std::string& root, const std::string& mediaPath);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void Send(const std::string& command);
    // The next reply line, or nullopt when none came within 60 s (the peer
    // hangs) or the peer is gone.  The limit only keeps a hang from stalling
    // the suite; no test measures time with it.
    std::optional<std::string> Reply();
    // Send, then the reply ("<no reply>" when none).
    std::string Ask(const std::string& command);

    void Kill();  // SIGKILL and reap
    int Wait();   // exit status after stdin is closed
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
    std::string buffered_;
};

}  // namespace qet_storage_test
