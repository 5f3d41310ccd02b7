// The cache directory is made private to the user and refused when it could
// be someone else's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "hostkit/CacheDirectory.h"
#include "tests/support/TestStreams.h"

namespace {

namespace fs = std::filesystem;

// Gives "" when the directory was opened and the reason when it was refused. The descriptor is
// closed at once, so the tests can call this repeatedly without leaking any.
std::string Refusal(const std::string& path) {
    std::string why;
    const int fd = QETHostKit::OpenCacheDirectory(path, &why);
    if (fd >= 0) ::close(fd);
    return fd >= 0 ? std::string() : why;
}

TEST(CacheDirectoryTest, MissingDirectoriesAreMadePrivate) {
    const std::string root = qet_test::TempDir();
    const std::string path = root + "/home/.cache/qetm2v";
    EXPECT_EQ(Refusal(path), "");
    // The parents are checked as well as the last level: one call has to create all three, each
    // with mode 0700 and owned by the effective user.
    for (const std::string& made : {root + "/home", root + "/home/.cache", path}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    // An existing private directory is taken as it is.
    EXPECT_EQ(Refusal(path), "");
}

TEST(CacheDirectoryTest, SymbolicLinkIsRefused) {
    const std::string root = qet_test::TempDir();
    fs::create_directory(root + "/real");
    // create_directory leaves the mode to the umask. Setting it to owner-only makes the link the
    // sole ground for refusal, as the last check confirms by opening the target directly.
    fs::permissions(root + "/real", fs::perms::owner_all);
    fs::create_directory_symlink(root + "/real", root + "/link");
    EXPECT_EQ(Refusal(root + "/link"), root + "/link is a symbolic link");
    EXPECT_EQ(Refusal(root + "/real"), "");
}

TEST(CacheDirectoryTest, OpenToOthersOrNotADirectoryIsRefused) {
    const std::string root = qet_test::TempDir();
    fs::create_directory(root + "/shared");
    ::chmod((root + "/shared").c_str(), 0777);
    EXPECT_EQ(Refusal(root + "/shared"), root + "/shared is writable by others");
    ::chmod((root + "/shared").c_str(), 0755);
    // Reading by others is tolerated; with 0755 only the write bits are gone, and the same
    // directory is accepted.
    EXPECT_EQ(Refusal(root + "/shared"), "");
    qet_test::WriteFileBytes(root + "/file", {'x'});
    EXPECT_NE(Refusal(root + "/file"), "");
}

TEST(CacheDirectoryTest, AnotherUsersDirectoryIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
    const std::string root = qet_test::TempDir();
    const std::string path = root + "/theirs";
    fs::create_directory(path);
    ::chmod(path.c_str(), 0700);
    // Mode 0700 is set beforehand, so ownership alone can cause the refusal. Root is needed
    // because an ordinary user may not change a file's owner.
    ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
    EXPECT_EQ(Refusal(path), path + " is owned by uid 12345, not by this user");
}

}  // namespace
