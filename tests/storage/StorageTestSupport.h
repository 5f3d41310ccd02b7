// Shared pieces of the storage tests: a private scope root per test, so that
// tests never meet each other's objects, and peer processes (storage_peer)
// driven line by line.
#pragma once

#include <optional>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/ShmRootTest.h"

namespace qet_storage_test {

// A fresh directory on /dev/shm that stands for the shared-memory root while
// the test runs; removed afterwards.
class ScopedShmRoot : public qet_test::ShmRootTest {
protected:
    // The user's scope directory under this root, spelt out here rather than
    // asked of the scope, so that the tests check where objects go.
    std::string ScopeDir() const;
    std::string ObjectPath(const std::string& fileName) const { return ScopeDir() + "/" + fileName; }
    bool ObjectExists(const std::string& fileName) const;
};

// A storage_peer process with its own scope root and media path.
class Peer : public qet_test::ChildProcess {
public:
    Peer(const std::string& root, const std::string& mediaPath);

    // The next reply line, or nullopt when none came (see ReadLine).
    std::optional<std::string> Reply() { return ReadLine(); }
    // Send, then the reply ("<no reply>" when none).
    std::string Ask(const std::string& command);
};

}  // namespace qet_storage_test
