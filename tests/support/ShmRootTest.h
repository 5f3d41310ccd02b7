// A test fixture that points the user scope at a fresh directory on /dev/shm
// for the test's duration, so that no two tests, nor two test programs
// running at once, meet each other's shared objects.  Header-only: only test
// programs that link the platform library include it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/UserScope.h"

namespace qet_test {

class ShmRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        root_ = "/dev/shm/qet-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        previousRoot_ = QETPlatform::UserScope::Root();
        std::filesystem::remove_all(root_);
        ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0) << std::strerror(errno);
        QETPlatform::UserScope::SetRootForTesting(root_);
    }
    void TearDown() override {
        QETPlatform::UserScope::SetRootForTesting(previousRoot_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::string& Root() const { return root_; }
    // Entries in the user scope directory (sections, mutexes, markers).
    static std::vector<std::string> ScopeObjects() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(QETPlatform::UserScope::DirectoryPath(), ec))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string root_;
    std::string previousRoot_;
};

}  // namespace qet_test
