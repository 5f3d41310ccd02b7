// A file's identity tells a rewrite in place from the file it replaced, and
// its text form survives a document only exactly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/Hash64.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace QETPlatform;

// The bytes depend only on the position and the seed, so a test can build the same contents again
// instead of keeping a copy. With seed 1 they begin 0, 17, 33: for i = 1, (131 + 7) >> 3 is 17.
std::vector<unsigned char> Pattern(std::size_t n, unsigned seed) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 131 + seed * 7) >> 3);
    return bytes;
}

class FileIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qet_test::TempDir();
        path_ = dir_ + "/clip.m2v";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A failed read is recorded as a test failure and gives a default identity, so the caller goes
    // on without touching an empty optional.
    FileIdentity Identity() {
        const auto id = ReadFileIdentity(Utf8ToUtf16(path_));
        EXPECT_TRUE(id.has_value());
        return id.value_or(FileIdentity{});
    }
    std::string dir_, path_;
};

TEST_F(FileIdentityTest, ARewriteInPlaceIsAnotherVersionWhicheverFieldsItKeeps) {
    // Three spans and 17 bytes keep the head and tail spans apart, with one span and 17 bytes
    // between them.
    const std::size_t kLarge = 3 * kIdentityHashSpan + 17;
    qet_test::WriteFileBytes(path_, Pattern(kLarge, 1));
    const FileIdentity first = Identity();
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(first.inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(first.size, kLarge);
    EXPECT_EQ(Identity(), first) << "read twice, the same";

    struct Change {
        const char* what;
        std::size_t at;  // the one byte changed, or the new size when grow is set
        bool grow;
    };
    // The changed bytes sit at both ends of each span, where a hash that starts or stops one byte
    // off would miss them.
    const Change changes[] = {
        {"first byte", 0, false},
        {"last byte of the head span", kIdentityHashSpan - 1, false},
        {"first byte of the tail span", kLarge - kIdentityHashSpan, false},
        {"last byte", kLarge - 1, false},
        {"one byte more", kLarge + 1, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Each round starts again from the first contents, so changes do not add up and the one at
        // hand must account for the difference.
        std::vector<unsigned char> bytes = Pattern(kLarge, 1);
        // Flipping a bit with 0x40 changes the byte whatever its value was, while growing leaves
        // all the old bytes as they were and adds a zero.
        if (c.grow)
            bytes.resize(c.at, 0);
        else
            bytes[c.at] ^= 0x40;
        // Same inode and the old time: only size or contents tell.
        qet_test::RewriteInPlace(path_, bytes, true);
        const FileIdentity now = Identity();
        EXPECT_EQ(now.inode, first.inode);
        EXPECT_EQ(now.modifiedNs, first.modifiedNs);
        EXPECT_NE(now, first);
        EXPECT_NE(IdentityTag(now), IdentityTag(first));
        EXPECT_FALSE(IdentityDifference(first, now).empty());
    }
    // The same bytes with a new time are another version too.
    qet_test::RewriteInPlace(path_, Pattern(kLarge, 1), true);
    // Going back to the first bytes and time must give the first identity again, however often the
    // file was written in between. It also makes the time the only difference in the next step.
    EXPECT_EQ(Identity(), first);
    // The access time is left alone. The modification time becomes the old whole second plus 5
    // with no fraction, so it is more than four seconds later whatever fraction is dropped.
    timespec later[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(first.modifiedNs / 1000000000) + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), later, 0), 0);
    EXPECT_EQ(IdentityDifference(first, Identity()), "another modification time");
    // What one fstat tells, without the hash.
    File file = File::OpenForRead(path_);
    const auto stat = StatIdentity(file);
    ASSERT_TRUE(stat.has_value());
    // The file was opened after its time was changed, so its stat matches the present identity and
    // not the first one, though size and inode are the same in both.
    EXPECT_TRUE(stat->SameStat(Identity()));
    EXPECT_FALSE(stat->SameStat(first));
}

TEST_F(FileIdentityTest, SmallFilesAreHashedWholeAndAMissingFileHasNone) {
    // The sizes are an empty file, one far below a span, and one just over it, where separate head
    // and tail spans would overlap. In each case the hash must equal that of the bytes taken once,
    // in order, with nothing else mixed in.
    for (std::size_t size : {std::size_t(0), std::size_t(5), std::size_t(kIdentityHashSpan + 3)}) {
        SCOPED_TRACE(size);
        qet_test::WriteFileBytes(path_, Pattern(size, 2));
        const FileIdentity id = Identity();
        EXPECT_EQ(id.size, size);
        Hash64 whole;
        const auto bytes = Pattern(size, 2);
        whole.Bytes(bytes.data(), bytes.size());
        EXPECT_EQ(id.contentHash, whole.Value());
    }
    std::filesystem::remove(path_);
    EXPECT_FALSE(ReadFileIdentity(Utf8ToUtf16(path_)).has_value());
}

TEST(FileIdentityText, RoundTripsExactlyAndRefusesAnythingElse) {
    // The hash has leading zeros in two of its digits' places, to show that the text keeps all
    // sixteen hex digits; the other fields are plain decimal.
    const FileIdentity id{2049, 1234567, 987654321, 1700000000123456789, 0x00ab00cd00ef0012ull};
    const std::string text = FormatFileIdentity(id);
    EXPECT_EQ(text, "2049 1234567 987654321 1700000000123456789 00ab00cd00ef0012");
    EXPECT_EQ(ParseFileIdentity(text), id);
    // A time before 1970 is negative, so a minus sign must be accepted there, although a plus sign
    // is refused below.
    const FileIdentity beforeEpoch{1, 2, 3, -5, 0};
    EXPECT_EQ(ParseFileIdentity(FormatFileIdentity(beforeEpoch)), beforeEpoch);
    // Each text breaks one rule: a missing field, a short hash, a stray or doubled space, a plus
    // sign, a digit that is not hex, or a number above the 64-bit limit of 18446744073709551615.
    for (const char* bad : {"", "2049 1234567 987654321 1700000000123456789", "2049 1234567 987654321 17 ab",
                            " 2049 1234567 987654321 1700000000123456789 00ab00cd00ef0012",
                            "2049  1234567 987654321 1700000000123456789 00ab00cd00ef0012",
                            "2049 1234567 987654321 1700000000123456789 00ab00cd00ef0012 ",
                            "+2049 1234567 987654321 1700000000123456789 00ab00cd00ef0012",
                            "2049 1234567 987654321 1700000000123456789 00ab00cd00ef001g",
                            "99999999999999999999 1 2 3 00ab00cd00ef0012"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseFileIdentity(bad).has_value());
    }
}

TEST(Hash64, PiecesGiveTheHashOfTheWholeAndEveryByteCounts) {
    const auto bytes = Pattern(1000, 3);
    Hash64 whole;
    whole.Bytes(bytes.data(), bytes.size());
    // The cuts fall on, just before and just after the eight bytes of a word, and near both ends,
    // so bytes left over from one call must join those of the next.
    for (std::size_t cut : {std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(9), std::size_t(999)}) {
        SCOPED_TRACE(cut);
        Hash64 pieces;
        pieces.Bytes(bytes.data(), cut);
        pieces.Bytes(bytes.data() + cut, bytes.size() - cut);
        EXPECT_EQ(pieces.Value(), whole.Value());
    }
    // A zero byte more, or any one bit flipped, is another hash.
    std::vector<unsigned char> longer = bytes;
    // 1000 bytes are exactly 125 words, so the added zero begins a new one; padding a short word
    // with zeros must not hide it.
    longer.push_back(0);
    Hash64 h;
    h.Bytes(longer.data(), longer.size());
    EXPECT_NE(h.Value(), whole.Value());
    // These are the first byte, one inside a word (500 is 62 * 8 + 4) and the last, each with its
    // lowest and highest bit flipped.
    for (std::size_t i : {std::size_t(0), std::size_t(500), std::size_t(999)}) {
        for (int bit : {0, 7}) {
            std::vector<unsigned char> flipped = bytes;
            flipped[i] ^= static_cast<unsigned char>(1 << bit);
            Hash64 f;
            f.Bytes(flipped.data(), flipped.size());
            EXPECT_NE(f.Value(), whole.Value()) << i << " " << bit;
        }
    }
    // Words are their little-endian bytes; the value is fixed for good.
    Hash64 words, wordBytes;
    // The lowest byte, 0x01, goes in first, so the word must hash like the bytes 1 to 8 on a
    // machine of either byte order.
    words.Word(0x0807060504030201ull);
    const unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    wordBytes.Bytes(eight, 8);
    EXPECT_EQ(words.Value(), wordBytes.Value());
    EXPECT_EQ(Hash64().Value(), Hash64().Value());
}

}  // namespace
