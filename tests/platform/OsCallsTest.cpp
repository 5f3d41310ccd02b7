// The OS-call seam and its failing double: the double fails exactly the calls
// it was told to with the errno it was given, the layers right above it turn
// that into their own failure, and nothing stays behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/NamedMutex.h"
#include "platform/OsCalls.h"
#include "platform/SharedMemory.h"
#include "platform/UserScope.h"
#include "tests/support/FailingOsCalls.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/ShmRootTest.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_test::FailingOsCalls;
using qet_test::OsFault;
using qet_test::OsOp;
using QETPlatform::File;
using QETPlatform::NamedMutex;
using QETPlatform::ScopedOsCalls;
using QETPlatform::SharedMemory;

using qet_test::OpenDescriptors;

class OsCallsTest : public qet_test::ShmRootTest {
protected:
    void SetUp() override {
        qet_test::ShmRootTest::SetUp();
        dir_ = qet_test::TempDir();
        path_ = dir_ + "/bytes.bin";
        std::vector<unsigned char> bytes(1000);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
        qet_test::WriteFileBytes(path_, bytes);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        qet_test::ShmRootTest::TearDown();
    }

    std::string dir_;
    std::string path_;
};

TEST_F(OsCallsTest, TheNthOpenFailsWithTheGivenErrnoAndTheOthersPassThrough) {
    FailingOsCalls calls({OsOp::FileOpen, 2, EACCES});
    ScopedOsCalls use(calls);
    int error = -1;
    File first = File::OpenForRead(path_, &error);
    EXPECT_TRUE(first.IsOpen());
    EXPECT_EQ(error, 0);
    File second = File::OpenForRead(path_, &error);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(error, EACCES);
    File third = File::OpenForRead(path_, &error);
    EXPECT_TRUE(third.IsOpen());
    EXPECT_EQ(calls.Calls(OsOp::FileOpen), 3);
    EXPECT_EQ(calls.Failed(), 1);
}

TEST_F(OsCallsTest, OnlyTheInstalledInstanceSeesCallsAndTheRealOnesComeBackAfterwards) {
    FailingOsCalls calls({OsOp::FileOpen, 1, ENOENT, 0});
    {
        ScopedOsCalls use(calls);
        EXPECT_FALSE(File::OpenForRead(path_).IsOpen());
    }
    EXPECT_TRUE(File::OpenForRead(path_).IsOpen());
    EXPECT_EQ(calls.Calls(OsOp::FileOpen), 1);
}

TEST_F(OsCallsTest, ReadsCountOnlyOnTheDescriptorOfTheChosenOpen) {
    // The second read of the second open fails; the first open's reads never.
    FailingOsCalls calls({OsOp::FileRead, 2, EIO, 1, "", 2});
    ScopedOsCalls use(calls);
    File a = File::OpenForRead(path_);
    File b = File::OpenForRead(path_);
    unsigned char buffer[100];
    EXPECT_EQ(a.ReadAt(buffer, 100, 0), 100);
    EXPECT_EQ(b.ReadAt(buffer, 100, 0), 100);
    EXPECT_EQ(a.ReadAt(buffer, 100, 0), 100);
    EXPECT_EQ(b.ReadAt(buffer, 100, 100), -1);
    EXPECT_EQ(b.Read(buffer, 100), 100);
    EXPECT_EQ(buffer[1], 7);
    EXPECT_EQ(calls.Calls(OsOp::FileRead), 3);
    EXPECT_EQ(calls.Failed(), 1);
}

// File's own answer to each failing call: EINTR is retried, anything else ends
// the call with its errno or -1.
TEST_F(OsCallsTest, FileCallsRetryAnInterruptionAndReportAnyOtherFailure) {
    struct Row {
        OsOp op;
        int error;
        bool succeeds;
        int calls;  // of op, for one open and one read
    } rows[] = {
        {OsOp::FileOpen, EINTR, true, 2},
        {OsOp::FileOpen, EMFILE, false, 1},
        {OsOp::FileRead, EINTR, true, 2},
        {OsOp::FileRead, EIO, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(qet_test::OsOpName(row.op)) + " " + std::strerror(row.error));
        FailingOsCalls calls({row.op, 1, row.error});
        ScopedOsCalls use(calls);
        int error = 0;
        File file = File::OpenForRead(path_, &error);
        unsigned char buffer[1000];
        const std::int64_t got = file.IsOpen() ? file.Read(buffer, sizeof buffer) : -1;
        if (row.op == OsOp::FileOpen) {
            EXPECT_EQ(file.IsOpen(), row.succeeds);
            EXPECT_EQ(error, row.succeeds ? 0 : row.error);
        } else {
            EXPECT_EQ(got, row.succeeds ? 1000 : -1);
        }
        EXPECT_EQ(calls.Calls(row.op), row.calls);
        EXPECT_EQ(calls.Failed(), 1);
    }
}

// A shared object whose open or map fails is unusable; it leaves no object and
// no descriptor behind, and the next opening of the name makes it afresh.
TEST_F(OsCallsTest, ASharedObjectThatCannotBeOpenedOrMappedLeavesNothingBehind) {
    const OsFault rows[] = {
        {OsOp::SectionOpen, 1, EMFILE}, {OsOp::SectionOpen, 1, ENOSPC}, {OsOp::SectionMap, 1, ENOMEM},
        {OsOp::MutexOpen, 1, EMFILE},   {OsOp::MutexMap, 1, ENOMEM},
    };
    for (const OsFault& row : rows) {
        SCOPED_TRACE(std::string(qet_test::OsOpName(row.op)) + " " + std::strerror(row.error));
        const std::size_t descriptors = OpenDescriptors();
        FailingOsCalls calls(row);
        {
            ScopedOsCalls use(calls);
            const bool mutex = row.op == OsOp::MutexOpen || row.op == OsOp::MutexMap;
            if (mutex) {
                NamedMutex m("m");
                EXPECT_FALSE(m.Valid());
                EXPECT_FALSE(m.Lock());
            } else {
                SharedMemory s = SharedMemory::Open("s", 4096);
                EXPECT_EQ(s.OpenState(), SharedMemory::Unusable);
                EXPECT_EQ(s.Data(), nullptr);
            }
            EXPECT_EQ(calls.Failed(), 1);
            EXPECT_TRUE(ScopeObjects().empty()) << ScopeObjects().front();
            EXPECT_EQ(OpenDescriptors(), descriptors);
            if (mutex) {
                NamedMutex again("m");
                ASSERT_TRUE(again.Valid());
                EXPECT_TRUE(again.Lock());
                again.Unlock();
            } else {
                SharedMemory again = SharedMemory::Open("s", 4096);
                EXPECT_EQ(again.OpenState(), SharedMemory::Created);
            }
        }
        EXPECT_TRUE(ScopeObjects().empty()) << ScopeObjects().front();
    }
}

// Every opener after the first attaches; one whose map fails while another
// holds the object leaves the holder's object alone, and the holder's leaving
// still removes it.
TEST_F(OsCallsTest, AnAttacherWhoseMapFailsLeavesTheHoldersObjectInPlace) {
    SharedMemory holder = SharedMemory::Open("s", 64);
    ASSERT_EQ(holder.OpenState(), SharedMemory::Created);
    std::memcpy(holder.Data(), "kept", 4);
    {
        FailingOsCalls calls({OsOp::SectionMap, 1, ENOMEM});
        ScopedOsCalls use(calls);
        SharedMemory attacher = SharedMemory::Open("s", 64);
        EXPECT_EQ(attacher.OpenState(), SharedMemory::Unusable);
        EXPECT_EQ(calls.Failed(), 1);
    }
    EXPECT_EQ(std::memcmp(holder.Data(), "kept", 4), 0);
    SharedMemory next = SharedMemory::Open("s", 64);
    ASSERT_EQ(next.OpenState(), SharedMemory::Attached);
    EXPECT_EQ(std::memcmp(next.Data(), "kept", 4), 0);
    next.Close();
    holder.Close();
    EXPECT_TRUE(ScopeObjects().empty()) << ScopeObjects().front();
}

}  // namespace
