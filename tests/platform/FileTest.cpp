/*
 * Covers the path from a UTF-16 file name to bytes read from disk: first the two name conversions,
 * then opening, sizing, seeking and reading through File. The fixture writes files whose bytes
 * follow from their offset, so a read can be checked by position alone. Opening reports failure
 * through IsOpen and an errno value, reading through -1.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <numeric>
#include <vector>

#include "platform/File.h"
#include "tests/support/TestStreams.h"

namespace {

using QETPlatform::File;
using QETPlatform::Utf16ToUtf8;
using QETPlatform::Utf8ToUtf16;

TEST(FileNames, Utf16ToUtf8) {
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"plain.m2v", "plain.m2v"},
        {u"caf\u00e9", "caf\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F3AC.m2v", "\xF0\x9F\x8E\xAC.m2v"},            // surrogate pair -> one four-byte sequence
        {std::u16string(1, char16_t(0xD800)), "\xED\xA0\x80"},  // lone surrogate kept
        {u"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(c.in), c.out);
}

TEST(FileNames, RoundTripIsLosslessForEveryValidName) {
    std::u16string all;
    // The strides sample each range instead of walking it whole. The loops start at 1 to keep NUL
    // out and step over 0xD800 to 0xDFFF, which are surrogates and not characters.
    for (char32_t c = 1; c < 0xD800; c += 7) all += static_cast<char16_t>(c);
    for (char32_t c = 0xE000; c < 0x10000; c += 5) all += static_cast<char16_t>(c);
    for (char32_t c = 0x10000; c <= 0x10FFFF; c += 997) {
        // Splits the character into a surrogate pair by hand. U+1F3AC less 0x10000 is 0xF3AC; its
        // upper bits 0x3C give 0xD83C and its low ten bits 0x3AC give 0xDFAC.
        all += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        all += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(all)), all);
    // Lone surrogates survive too.
    std::u16string lone = {u'a', char16_t(0xDC01), u'b', char16_t(0xD83C)};
    // 0xDC01 is a low half with no high half before it, and 0xD83C a high half with nothing after
    // it; neither may turn into U+FFFD.
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(lone)), lone);
}

TEST(FileNames, InvalidUtf8BecomesReplacementCharacters) {
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");            // truncated sequence
    // Both bytes are replaced one by one: 0xC0 cannot start a sequence and 0xAF cannot stand
    // alone.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
}

class FileTest : public ::testing::Test {
protected:
    std::string dir = qet_test::TempDir();
    // Writes a file in which the byte at offset n is n modulo 256, since the unsigned char counter
    // wraps. Offset 599 therefore holds 87 and offset 500 holds 244.
    std::string Make(const std::string& name, std::size_t bytes) {
        std::vector<unsigned char> data(bytes);
        std::iota(data.begin(), data.end(), static_cast<unsigned char>(0));
        std::string path = dir + "/" + name;
        qet_test::WriteFileBytes(path, data);
        return path;
    }
};

TEST_F(FileTest, ReadsSizesAndSeeks) {
    std::string path = Make("data.bin", 1000);
    // Starts at -1 so that the check for 0 proves a successful open writes the error too.
    int err = -1;
    File f = File::OpenForRead(path, &err);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(err, 0);
    std::uint64_t size = 0;
    ASSERT_TRUE(f.Size(&size));
    EXPECT_EQ(size, 1000u);
    unsigned char buf[600];
    EXPECT_EQ(f.Read(buf, 600), 600);
    EXPECT_EQ(buf[599], static_cast<unsigned char>(599));
    EXPECT_EQ(f.Read(buf, 600), 400);  // short at the end
    EXPECT_EQ(f.Read(buf, 600), 0);
    ASSERT_TRUE(f.Seek(10));
    EXPECT_EQ(f.Read(buf, 1), 1);
    EXPECT_EQ(buf[0], 10);
    EXPECT_EQ(f.ReadAt(buf, 2, 500), 2);
    EXPECT_EQ(buf[0], static_cast<unsigned char>(500));
    // Seek(10) and the one-byte read left the position at 11, and the ReadAt at 500 must not have
    // moved it.
    EXPECT_EQ(f.Read(buf, 1), 1);  // ReadAt left the position alone
    EXPECT_EQ(buf[0], 11);
}

TEST_F(FileTest, ReadIsBlockingAfterOpen) {
    std::string path = Make("data.bin", 10);
    File f = File::OpenForRead(path);
    ASSERT_TRUE(f.IsOpen());
    int flags = fcntl(f.Fd(), F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    // Close-on-exec keeps the descriptor from being inherited by a program started with exec.
    EXPECT_NE(fcntl(f.Fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(FileTest, OpensUtf16Names) {
    std::string path = Make("caf\xC3\xA9 \xF0\x9F\x8E\xAC.bin", 3);
    std::u16string wide = Utf8ToUtf16(path);
    File f = File::OpenForRead(wide);
    EXPECT_TRUE(f.IsOpen());
}

TEST_F(FileTest, RefusesWhatIsNotARegularFile) {
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {dir + "/missing", ENOENT}, {dir, EISDIR}, {fifo, EINVAL},  // no writer: must not block
        {"/dev/null", EINVAL},      {"", ENOENT},
    };
    // A plain read-only open() succeeds on a directory and on /dev/null, so those two refusals
    // have to come from a check of the file's type.
    for (const Case& c : cases) {
        int err = 0;
        File f = File::OpenForRead(c.path, &err);
        EXPECT_FALSE(f.IsOpen()) << c.path;
        EXPECT_EQ(err, c.error) << c.path;
    }
    // A name with an embedded NUL names no file, even when its head does.
    std::string path = Make("head", 3);
    std::u16string withNul = Utf8ToUtf16(path);
    withNul += u'\0';
    withNul += u"tail";
    EXPECT_FALSE(File::OpenForRead(withNul).IsOpen());
}

TEST_F(FileTest, ClosedFileRefusesWork) {
    File f;
    unsigned char b;
    std::uint64_t size;
    EXPECT_EQ(f.Read(&b, 1), -1);
    EXPECT_EQ(f.ReadAt(&b, 1, 0), -1);
    EXPECT_FALSE(f.Size(&size));
    EXPECT_FALSE(f.Seek(0));
    File g = File::OpenForRead(Make("x", 1));
    File h = std::move(g);
    // The source must give up its descriptor, or both objects would close the same one.
    EXPECT_FALSE(g.IsOpen());
    EXPECT_TRUE(h.IsOpen());
    h.Close();
    EXPECT_FALSE(h.IsOpen());
}

}  // namespace
