#include "indexer/ProbeStream.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "tests/indexer/StreamBytes.h"
#include "tests/support/TestStreams.h"

namespace NM2VIndexer {
namespace {

using qet_indexer_test::Bytes;
using qet_indexer_test::kB;
using qet_indexer_test::StreamBytes;

std::u16string U16(const std::string& s) { return QETPlatform::Utf8ToUtf16(s); }

// A file of `size` bytes (zeros, sparse) with `bytes` written at `at`.
std::string SparseFile(const std::string& dir, std::uint64_t size, std::uint64_t at, const Bytes& bytes) {
    const std::string path = dir + "/sparse.m2v";
    { std::ofstream(path, std::ios::binary); }
    std::filesystem::resize_file(path, size);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(at));
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST(ProbeStream, TimeBaseOfTheFirstEntry) {
    const std::string dir = qet_test::TempDir();
    StreamBytes b;
    b.Entry(3, 2);  // I picture of temporal reference 2 at 25 fps
    b.Picture(0, kB);
    b.Picture(1, kB);
    b.Entry(3, 2);
    qet_test::WriteFileBytes(dir + "/a.m2v", b.bytes());
    double timeBase = -1.0;
    EXPECT_EQ(ProbeStream(U16(dir + "/a.m2v"), timeBase), 0);
    EXPECT_EQ(timeBase, 80.0);

    // Non-ASCII names are used as given.
    qet_test::WriteFileBytes(dir + "/\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.m2v", b.bytes());
    timeBase = -1.0;
    EXPECT_EQ(ProbeStream(u"" + U16(dir) + u"/\u00E9t\u00E9 \u20AC.m2v", timeBase), 0);
    EXPECT_EQ(timeBase, 80.0);
}

TEST(ProbeStream, FailuresLeaveTheTimeBase) {
    const std::string dir = qet_test::TempDir();
    qet_test::WriteFileBytes(dir + "/empty.m2v", {});
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {{"empty file", dir + "/empty.m2v"},
                          {"missing file", dir + "/missing.m2v"},
                          {"directory", dir}};
    for (const Case& c : cases) {
        double timeBase = 12.5;
        EXPECT_EQ(ProbeStream(U16(c.path), timeBase), 1) << c.name;
        EXPECT_EQ(timeBase, 12.5) << c.name;
    }
}

TEST(ProbeStream, NoEntryInTheHead) {
    const std::string dir = qet_test::TempDir();
    StreamBytes b;
    b.GroupHeader();
    b.Picture(2, qet_indexer_test::kI);
    qet_test::WriteFileBytes(dir + "/noentry.m2v", b.bytes());
    double timeBase = 3.0;
    EXPECT_EQ(ProbeStream(U16(dir + "/noentry.m2v"), timeBase), 0);
    EXPECT_EQ(timeBase, 3.0);
}

TEST(ProbeStream, ReadsOnlyTheFirstPiece) {
    const std::string dir = qet_test::TempDir();
    // An I-picture with five leading B-pictures after it: shown after them,
    // at 200 ms, when all five lie in the probed head.
    StreamBytes b;
    b.Entry(3, 5);
    const std::size_t entryHead = b.size();  // sequence, group, I picture, slice
    for (unsigned tr = 0; tr < 5; ++tr) b.Picture(tr, kB);
    const Bytes& entry = b.bytes();
    struct Case {
        const char* name;
        std::uint64_t at;
        double timeBase;  // -2: none found
    };
    const Case cases[] = {
        {"entry ending at the limit", kProbeSize - entry.size(), 200.0},
        // Only two B-pictures in the head: the I is shown after those two.
        {"leading pictures past the limit", kProbeSize - (entryHead + 16), 80.0},
        {"picture fields cut by the limit", kProbeSize - 25, -2.0},  // picture header at limit - 5
        {"entry just past the limit", kProbeSize, -2.0},
    };
    for (const Case& c : cases) {
        const std::string path = SparseFile(dir, kProbeSize + 4096, c.at, entry);
        double timeBase = -2.0;
        EXPECT_EQ(ProbeStream(U16(path), timeBase), 0) << c.name;
        // Every byte before the entry is zero: no picture is shown before it.
        EXPECT_EQ(timeBase, c.timeBase) << c.name;
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace NM2VIndexer
