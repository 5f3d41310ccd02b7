// The named section's lifetime and its security checks, in one process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/SharedMemory.h"
#include "platform/UserScope.h"

namespace {

using qet_storage_test::ScopedShmRoot;
using QETPlatform::SharedMemory;

class SharedMemoryTest : public ScopedShmRoot {};

// Gives the permission, set-id and sticky bits of the entry itself, not of a symlink's target. 0
// stands for a failed lstat and equals none of the modes expected below.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST_F(SharedMemoryTest, SecondOpenerAttachesToTheSameBytes) {
    SharedMemory a = SharedMemory::Open("obj", 4096);
    ASSERT_EQ(a.OpenState(), SharedMemory::Created);
    std::memcpy(a.Data(), "hello", 5);
    SharedMemory b = SharedMemory::Open("obj", 4096);
    ASSERT_EQ(b.OpenState(), SharedMemory::Attached);
    // Two opens in one process give two mappings at different addresses; a write through either
    // one must show in the other.
    EXPECT_NE(a.Data(), b.Data());
    EXPECT_EQ(std::memcmp(b.Data(), "hello", 5), 0);
    static_cast<char*>(b.Data())[100] = 'x';
    EXPECT_EQ(static_cast<char*>(a.Data())[100], 'x');
}

TEST_F(SharedMemoryTest, LastHolderOutRemovesTheObjectAndTheNextOpenerSeesZeros) {
    {
        SharedMemory a = SharedMemory::Open("obj", 64);
        SharedMemory b = SharedMemory::Open("obj", 64);
        std::memset(a.Data(), 0xAB, 64);
        // a lets go first and b at the end of the block; only that second release may remove the
        // object.
        a.Close();
        EXPECT_TRUE(ObjectExists("obj"));  // b still holds it
        EXPECT_EQ(static_cast<unsigned char*>(b.Data())[10], 0xAB);
    }
    EXPECT_FALSE(ObjectExists("obj"));
    SharedMemory c = SharedMemory::Open("obj", 64);
    ASSERT_EQ(c.OpenState(), SharedMemory::Created);
    const auto* p = static_cast<const unsigned char*>(c.Data());
    for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0) << i;
}

TEST_F(SharedMemoryTest, ObjectLeftByDeadHoldersIsZeroFilledAndReused) {
    // What a crashed last holder leaves: our own private object, nobody holding it.
    {
        SharedMemory a = SharedMemory::Open("dummy", 8);  // makes the scope directory
    }
    const std::string path = ObjectPath("stale");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::fchmod(fd, 0600);
    // The junk has the same 64 bytes that the open asks for, so the object already fits and the
    // zeros below show that its old contents were cleared. The state is Created although the file
    // was there, because nobody held it.
    std::vector<unsigned char> junk(64, 0x5A);
    ASSERT_EQ(::write(fd, junk.data(), junk.size()), 64);
    ::close(fd);

    SharedMemory s = SharedMemory::Open("stale", 64);
    ASSERT_EQ(s.OpenState(), SharedMemory::Created);
    const auto* p = static_cast<const unsigned char*>(s.Data());
    for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0) << i;
}

TEST_F(SharedMemoryTest, ObjectsAndDirectoryArePrivateWhateverTheUmask) {
    // With a umask of 0 nothing is masked, so 0700 and 0600 must be what the platform code itself
    // sets. This first open also makes the scope directory.
    const mode_t old = ::umask(0);
    SharedMemory a = SharedMemory::Open("obj", 16);
    ::umask(old);
    ASSERT_EQ(a.OpenState(), SharedMemory::Created);
    EXPECT_EQ(ModeOf(ScopeDir()), 0700u);
    EXPECT_EQ(ModeOf(ObjectPath("obj")), 0600u);

    // A umask of 0277 would cut 0600 down to 0400, so a creation mode alone cannot give the 0600
    // expected here. The umask belongs to the whole process, hence its return straight after the
    // open.
    const mode_t strict = ::umask(0277);
    SharedMemory b = SharedMemory::Open("obj2", 16);
    ::umask(strict);
    ASSERT_EQ(b.OpenState(), SharedMemory::Created);
    EXPECT_EQ(ModeOf(ObjectPath("obj2")), 0600u);
}

TEST_F(SharedMemoryTest, SizeOfALiveObjectMustMatch) {
    SharedMemory a = SharedMemory::Open("obj", 64);
    ASSERT_EQ(a.OpenState(), SharedMemory::Created);
    // a keeps the object alive, while each temporary is released at the end of its statement. The
    // refused open with 128 must leave the object usable at 64.
    EXPECT_EQ(SharedMemory::Open("obj", 128).OpenState(), SharedMemory::Unusable);
    EXPECT_EQ(SharedMemory::Open("obj", 64).OpenState(), SharedMemory::Attached);
}

TEST_F(SharedMemoryTest, InitialiserRunsOnlyForTheCreator) {
    int runs = 0;
    auto init = [&](void* view) {
        ++runs;
        std::memcpy(view, "init", 4);
        return true;
    };
    SharedMemory a = SharedMemory::Open("obj", 16, init);
    SharedMemory b = SharedMemory::Open("obj", 16, init);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(std::memcmp(b.Data(), "init", 4), 0);
    // An initialiser that returns false makes the open fail, although the name was free.
    EXPECT_EQ(SharedMemory::Open("other", 16, [](void*) { return false; }).OpenState(), SharedMemory::Unusable);
}

// Objects someone else put in place of ours, by name.
struct Planted {
    const char* what;
    std::function<void(const std::string& path)> plant;
    // Set for the case that uses chown to another user, which takes root; without root it is
    // skipped.
    bool needsRoot;
};

// Makes a file of 64 bytes, the size the tests ask for, so that size is no ground for refusing it.
// The mode is set after opening, which makes it exact under any umask and lets even a 0400 file be
// filled through the open descriptor.
void WriteFile(const std::string& path, mode_t mode) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << path;
    std::vector<unsigned char> data(64, 0x77);
    ASSERT_EQ(::write(fd, data.data(), data.size()), 64);
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

TEST_F(SharedMemoryTest, PlantedObjectsAreRefusedAndNeverRead) {
    const Planted cases[] = {
        {"group readable", [](const std::string& p) { WriteFile(p, 0640); }, false},
        {"world writable", [](const std::string& p) { WriteFile(p, 0606); }, false},
        {"owner read only", [](const std::string& p) { WriteFile(p, 0400); }, false},
        {"another owner",
         [](const std::string& p) {
             WriteFile(p, 0600);
             ASSERT_EQ(::chown(p.c_str(), 4242, 4242), 0);
         },
         true},
        {"symlink to our own file",
         [this](const std::string& p) {
             // The target alone would pass as one of our objects, so the symlink is the only
             // ground for refusal.
             WriteFile(ObjectPath("target"), 0600);
             ASSERT_EQ(::symlink(ObjectPath("target").c_str(), p.c_str()), 0);
         },
         false},
        {"second hard link",
         [this](const std::string& p) {
             // Owner, mode and size are all right here; only the link count, now 2, gives it away.
             WriteFile(ObjectPath("twin"), 0600);
             ASSERT_EQ(::link(ObjectPath("twin").c_str(), p.c_str()), 0);
         },
         false},
        {"directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, false},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
    };
    { SharedMemory make = SharedMemory::Open("make-scope", 8); }
    int n = 0;
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        // n rises only for cases that run, and each gets its own name, so one planted object
        // cannot affect the next case.
        const std::string name = "planted" + std::to_string(n++);
        c.plant(ObjectPath(name));
        SharedMemory s = SharedMemory::Open(name, 64);
        EXPECT_EQ(s.OpenState(), SharedMemory::Unusable);
        EXPECT_EQ(s.Data(), nullptr);
        // Refusing must not destroy or alter it either.
        EXPECT_TRUE(ObjectExists(name));
    }
}

struct BadScope {
    const char* what;
    std::function<void(const std::string& scope)> plant;
    bool needsRoot;
};

// Each case puts one wrong thing where the scope directory belongs, and both opening the directory
// and opening an object in it must fail.
TEST_F(SharedMemoryTest, ScopeDirectoryMustBeOursAndPrivate) {
    const BadScope cases[] = {
        {"mode 0755",
         [](const std::string& d) {
             ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
             ::chmod(d.c_str(), 0755);
         },
         false},
        {"mode 0711",
         [](const std::string& d) {
             ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
             ::chmod(d.c_str(), 0711);
         },
         false},
        {"sticky 1700",
         [](const std::string& d) {
             // The sticky bit lies outside the nine permission bits, so a check of those alone
             // would take 01700 for 0700.
             ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
             ::chmod(d.c_str(), 01700);
         },
         false},
        {"another owner",
         [](const std::string& d) {
             ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
             ASSERT_EQ(::chown(d.c_str(), 4242, 4242), 0);
         },
         true},
        {"symlink to a private directory",
         [this](const std::string& d) {
             const std::string real = Root() + "/elsewhere";
             ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(real.c_str(), d.c_str()), 0);
         },
         false},
        {"regular file", [](const std::string& d) { WriteFile(d, 0600); }, false},
    };
    for (const BadScope& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        // remove_all takes a symlink away without following it, so the directory it pointed to
        // needs a removal of its own.
        std::filesystem::remove_all(ScopeDir());
        std::filesystem::remove_all(Root() + "/elsewhere");
        c.plant(ScopeDir());
        EXPECT_FALSE(QETPlatform::UserScope::OpenDirectory().Valid());
        SharedMemory s = SharedMemory::Open("obj", 64);
        EXPECT_EQ(s.OpenState(), SharedMemory::Unusable);
    }
}

TEST_F(SharedMemoryTest, SweepRemovesOnlyObjectsNobodyHolds) {
    SharedMemory held = SharedMemory::Open("held", 64);
    ASSERT_EQ(held.OpenState(), SharedMemory::Created);
    // Right owner, mode and kind but no holder, which is the state a crashed process leaves
    // behind.
    WriteFile(ObjectPath("orphan"), 0600);
    WriteFile(ObjectPath("foreign-mode"), 0644);  // not one of ours: left alone
    SharedMemory::SweepOrphans();
    EXPECT_TRUE(ObjectExists("held"));
    EXPECT_FALSE(ObjectExists("orphan"));
    EXPECT_TRUE(ObjectExists("foreign-mode"));
    // Attached and not Created: the sweep left in place the very object that held maps.
    EXPECT_EQ(SharedMemory::Open("held", 64).OpenState(), SharedMemory::Attached);
}

}  // namespace
