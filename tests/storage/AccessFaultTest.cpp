// A section whose object was truncated under it raises SIGBUS on access; the
// storages must report failure instead of dying.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StorageTestSupport.h"
#include "platform/AccessFault.h"
#include "storage/IndexStorages.h"

namespace {

using namespace QETIndex;
using namespace QETStorage;
using qet_storage_test::ScopedShmRoot;

class AccessFaultTest : public ScopedShmRoot {
protected:
    void Truncate(const std::string& fileName) {
        const int fd = ::open(ObjectPath(fileName).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        ::close(fd);
    }
};

TEST_F(AccessFaultTest, TruncatedTableSectionFailsEveryOperation) {
    CSeekStorage seek(u"/v/clip.m2v", 5000);
    ASSERT_EQ(seek.OpenState(), 2);
    SeekTable table;
    for (std::int64_t i = 0; i < 5000; ++i) ASSERT_EQ(table.Append(i), ErrorCode::None);
    ASSERT_TRUE(seek.WriteTableLocked(table));
    Truncate(seek.ObjectFileName());

    std::int64_t v = 0;
    EXPECT_FALSE(seek.GetAt(10, &v));
    EXPECT_FALSE(seek.SetAt(10, 1));
    EXPECT_EQ(seek.GetStoredCount(), -1);
    EXPECT_FALSE(seek.WriteTableLocked(table));
    SeekTable back;
    EXPECT_FALSE(seek.ReadTableLocked(back));
    // A fault is not "no view": the open state stays.
    EXPECT_EQ(seek.OpenState(), 2);
    // The guard can be used again after a fault.
    EXPECT_FALSE(seek.GetAt(0, &v));
}

TEST_F(AccessFaultTest, TruncatedStatusSectionFailsRecordOperations) {
    CStatusStorage status(u"/v/clip.m2v");
    ASSERT_EQ(status.OpenState(), 2);
    Truncate(status.ObjectFileName());
    StatusRecord record;
    CStatusStorage::ResetRecord(record);
    EXPECT_FALSE(status.ReadRecord(record));
    EXPECT_FALSE(status.WriteRecord(record));
    bool claim = true;
    EXPECT_FALSE(status.CheckAndClaim(&claim, &record));
    EXPECT_FALSE(claim);
    EXPECT_FALSE(status.SetProgress(50.0));
    EXPECT_FALSE(status.MarkAbandoned());
}

// Killed by SIGBUS, or ended by a sanitizer's handler that reported it (the
// handler we chain to when built with sanitizers).
bool DiedOfTheFault(int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS;
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3;
}

TEST(AccessFaultDeathTest, FaultOutsideAGuardStillKills) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Install the handler first, as any storage use would.
    char a = 1, b = 0;
    ASSERT_TRUE(QETPlatform::GuardedCopy(&b, &a, 1));
    EXPECT_EXIT(
        {
            char name[] = "/dev/shm/qet-fault-XXXXXX";
            const int fd = ::mkstemp(name);
            ::unlink(name);
            if (::ftruncate(fd, 4096) != 0) ::_exit(3);
            auto* p = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            if (::ftruncate(fd, 0) != 0) ::_exit(3);
            p[0] = 1;
            ::_exit(0);
        },
        DiedOfTheFault, "");
}

TEST(AccessFault, GuardedCopyReportsTheFaultAndCopiesOtherwise) {
    char name[] = "/dev/shm/qet-fault-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    ASSERT_EQ(::ftruncate(fd, 8192), 0);
    auto* p = static_cast<char*>(::mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(p, MAP_FAILED);
    char buffer[16] = "abcdefghijklmno";
    EXPECT_TRUE(QETPlatform::GuardedCopy(p + 4096, buffer, sizeof buffer));
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    EXPECT_TRUE(QETPlatform::GuardedCopy(buffer, p, 16));          // still backed
    EXPECT_FALSE(QETPlatform::GuardedCopy(buffer, p + 4096, 16));  // past the end now
    EXPECT_FALSE(QETPlatform::GuardedFill(p + 4100, 0, 4));
    ::munmap(p, 8192);
    ::close(fd);
}

}  // namespace
