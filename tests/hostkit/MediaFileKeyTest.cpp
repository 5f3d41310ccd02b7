// A media file's key changes with every change the cache must not miss: a
// touch, a rewrite of either end (even with the old time put back), a cut,
// another file in its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "hostkit/MediaFileKey.h"
#include "tests/support/TestStreams.h"

namespace {

namespace fs = std::filesystem;

class MediaFileKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<unsigned char> bytes(300000);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
        qet_test::WriteFileBytes(path_, bytes);
    }
    std::string Key() const {
        const auto key = QETHostKit::ReadMediaFileKey(path_);
        EXPECT_TRUE(key) << path_;
        return key.value_or("");
    }
    // Overwrites one byte in place and puts the modification time back.
    void PokeKeepingTime(long offset) const {
        struct stat st {};
        ASSERT_EQ(::stat(path_.c_str(), &st), 0);
        const int fd = ::open(path_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const unsigned char b = 0xAA;
        ASSERT_EQ(::pwrite(fd, &b, 1, offset), 1);
        ::close(fd);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    }

    std::string path_ = qet_test::TempDir() + "/clip.m2v";
};

TEST_F(MediaFileKeyTest, SameFileSameKey) {
    const std::string key = Key();
    EXPECT_EQ(Key(), key);
    EXPECT_NE(key.find("size 300000 "), std::string::npos) << key;
    // The key says nothing of the path.
    EXPECT_EQ(key.find("clip"), std::string::npos) << key;
}

TEST_F(MediaFileKeyTest, TouchChangesTheKey) {
    const std::string before = Key();
    const timespec times[2] = {{0, UTIME_NOW}, {1234567890, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    EXPECT_NE(Key(), before);
}

TEST_F(MediaFileKeyTest, RewrittenEndsChangeTheKeyEvenWithTheOldTime) {
    const std::string before = Key();
    PokeKeepingTime(100);
    const std::string afterHead = Key();
    EXPECT_NE(afterHead, before);
    PokeKeepingTime(300000 - 100);
    EXPECT_NE(Key(), afterHead);
}

TEST_F(MediaFileKeyTest, TruncationAndReplacementChangeTheKey) {
    const std::string before = Key();
    ASSERT_EQ(::truncate(path_.c_str(), 200000), 0);
    const std::string cut = Key();
    EXPECT_NE(cut, before);
    // A copy put in its place is another inode.
    fs::copy_file(path_, path_ + ".new");
    fs::rename(path_ + ".new", path_);
    EXPECT_NE(Key(), cut);
}

TEST_F(MediaFileKeyTest, ShortFileHasAKeyAndDirectoriesNone) {
    qet_test::WriteFileBytes(path_, {1, 2, 3});
    EXPECT_NE(Key(), "");
    EXPECT_FALSE(QETHostKit::ReadMediaFileKey(qet_test::TempDir()));
    EXPECT_FALSE(QETHostKit::ReadMediaFileKey(path_ + ".missing"));
}

}  // namespace
