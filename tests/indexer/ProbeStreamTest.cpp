#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "indexer/FileScanner.h"
#include "indexer/ProbeStream.h"
#include "indexer/ScanChunk.h"
#include "platform/File.h"
#include "tests/indexer/IndependentIndex.h"
#include "tests/indexer/ScanTables.h"
#include "tests/indexer/StreamBytes.h"
#include "tests/support/TestStreams.h"

namespace NM2VIndexer {
namespace {

using qet_indexer_test::Bytes;
using qet_indexer_test::kB;
using qet_indexer_test::kP;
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
    EXPECT_EQ(ProbeStream(U16(dir + "/a.m2v"), timeBase), ErrorCode::None);
    EXPECT_EQ(timeBase, 80.0);

    // Non-ASCII names are used as given.
    qet_test::WriteFileBytes(dir + "/\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.m2v", b.bytes());
    timeBase = -1.0;
    EXPECT_EQ(ProbeStream(u"" + U16(dir) + u"/\u00E9t\u00E9 \u20AC.m2v", timeBase), ErrorCode::None);
    EXPECT_EQ(timeBase, 80.0);
}

TEST(ProbeStream, FailuresLeaveTheTimeBase) {
    const std::string dir = qet_test::TempDir();
    qet_test::WriteFileBytes(dir + "/empty.m2v", {});
    struct Case {
        const char* name;
        std::string path;
        ErrorCode code;
    };
    const Case cases[] = {{"empty file", dir + "/empty.m2v", ErrorCode::StreamClosed},
                          {"missing file", dir + "/missing.m2v", ErrorCode::FileAccess},
                          {"directory", dir, ErrorCode::FileAccess}};
    for (const Case& c : cases) {
        double timeBase = 12.5;
        EXPECT_EQ(ProbeStream(U16(c.path), timeBase), c.code) << c.name;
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
    EXPECT_EQ(ProbeStream(U16(dir + "/noentry.m2v"), timeBase), ErrorCode::None);
    EXPECT_EQ(timeBase, 3.0);
}

// The time base as one ScanChunk over the head of a file (at most
// kProbeSize bytes) and FinishScan give it: nothing when that scan finds no entry.  The
// file is `lead` zero bytes and then `stream`; zeros before the last two
// cannot take part in a start code, so eight of them stand for all.
std::optional<double> WholeHeadTimeBase(std::uint64_t lead, const Bytes& stream) {
    if (lead >= kProbeSize) return std::nullopt;
    Bytes head(std::min<std::uint64_t>(lead, 8), 0);
    const std::size_t take = std::min<std::uint64_t>(stream.size(), kProbeSize - lead);
    head.insert(head.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(take));
    qet_indexer_test::ScanTables s;
    s.All(head);
    if (s.pts.Length() == 0) return std::nullopt;
    return s.pts[0];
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
        {"entry across the first read step", kScanStep - 20, 200.0},
        {"picture header across a later read step", 7 * std::uint64_t(kScanStep) - 23, 200.0},
    };
    for (const Case& c : cases) {
        const std::string path = SparseFile(dir, kProbeSize + 4096, c.at, entry);
        double timeBase = -2.0;
        EXPECT_EQ(ProbeStream(U16(path), timeBase), ErrorCode::None) << c.name;
        // Every byte before the entry is zero: no picture is shown before it.
        EXPECT_EQ(timeBase, c.timeBase) << c.name;
        std::filesystem::remove(path);
    }

    // An intra picture header whose last field byte is the head's last byte
    // (or the file's): found, as a scan of exactly those bytes finds it.
    StreamBytes tight;
    tight.SequenceHeader(3);
    tight.GroupHeader();
    tight.Raw({0x00, 0x00, 0x01, 0x00, 0x01, 0x48});  // I picture, temporal reference 5
    const Bytes& t = tight.bytes();
    const std::optional<double> want = WholeHeadTimeBase(0, t);
    ASSERT_TRUE(want.has_value());
    for (std::uint64_t size : {std::uint64_t(kProbeSize), std::uint64_t(kProbeSize) + 4096, std::uint64_t(kScanStep)}) {
        const std::string path = SparseFile(dir, size, std::min<std::uint64_t>(size, kProbeSize) - t.size(), t);
        double timeBase = -2.0;
        EXPECT_EQ(ProbeStream(U16(path), timeBase), ErrorCode::None) << size;
        EXPECT_EQ(timeBase, *want) << "file of " << size << " bytes";
        std::filesystem::remove(path);
    }
}

// `lead` zero bytes (a hole) and then stream.
void WriteBehindZeros(const std::string& path, std::uint64_t lead, const Bytes& stream) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(path, lead);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
}

std::vector<std::string> ProbeStreams() {
    std::vector<std::string> paths;
    for (const std::string& name : qet_test::TestStreamNames()) paths.push_back(qet_test::TestStream(name));
    for (const char* f :
         {"conf-sony-ct1.m2v", "conf-tcela-8-fp-dp.m2v", "conf-tcela-18-d-pict.m1v", "conf-compcore-ccm1.m1v",
          "conf-walken-repeat-sequence-aspect.m2v", "conf-tek7-422-smallslices.m2v", "conf-walken-interlaced-12x12.m2v",
          "conf-mei2-stream17.m2v"}) {
        const std::string path = qet_test::CorpusStream(f);
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

TEST(ProbeStream, SameTimeBaseAsOneScanOfTheWholeHead) {
    // Every stream as it is, and placed behind zero stuffing so that its
    // first headers straddle a read step, or lie near the end of the head.
    const std::string dir = qet_test::TempDir();
    const std::uint64_t step = kScanStep;
    const std::uint64_t leads[] = {0, step - 1, step - 3, step - 9, step - 40, 3 * step - 5, kProbeSize - 300};
    std::size_t found = 0, runs = 0;
    for (const std::string& source : ProbeStreams()) {
        const Bytes stream = qet_test::ReadFileBytes(source);
        ASSERT_FALSE(stream.empty()) << source;
        for (std::uint64_t lead : leads) {
            const std::string path = dir + "/probe.m2v";
            WriteBehindZeros(path, lead, stream);
            const std::optional<double> want = WholeHeadTimeBase(lead, stream);
            double timeBase = -7.5;
            EXPECT_EQ(ProbeStream(U16(path), timeBase), ErrorCode::None) << source << " behind " << lead;
            if (want) {
                EXPECT_EQ(qet_indexer_test::Bits(timeBase), qet_indexer_test::Bits(*want))
                    << source << " behind " << lead << ": " << timeBase << " vs " << *want;
                ++found;
            } else {
                EXPECT_EQ(timeBase, -7.5) << source << " behind " << lead;
            }
            ++runs;
        }
    }
    // Most placements keep an entry inside the head; the last one cuts most off.
    EXPECT_GT(found, runs / 2);
    EXPECT_GT(runs, 100u);
}

// Bytes this process has read from files so far (/proc/self/io rchar).
std::uint64_t BytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

TEST(ProbeStream, StopsReadingOnceTheFirstEntryIsKnown) {
    if (BytesReadByProcess() == 0) GTEST_SKIP() << "no /proc/self/io";
    const std::string dir = qet_test::TempDir();
    // An entry whose time is settled by the reference picture after its
    // leading B-pictures, at the start of a file of the probe's whole reach.
    StreamBytes b;
    b.Entry(3, 5);
    for (unsigned tr = 0; tr < 5; ++tr) b.Picture(tr, kB);
    b.Picture(11, kP);
    b.Slice();
    const std::string early = SparseFile(dir, kProbeSize + 4096, 0, b.bytes());
    std::uint64_t before = BytesReadByProcess();
    double timeBase = 0.0;
    ASSERT_EQ(ProbeStream(U16(early), timeBase), ErrorCode::None);
    EXPECT_EQ(timeBase, 200.0);
    EXPECT_LE(BytesReadByProcess() - before, std::uint64_t(2) * kScanStep);

    // No entry at all: the whole reach is read, and not a byte more.
    const std::string none = SparseFile(dir, kProbeSize + 4096, kProbeSize + 8, b.bytes());
    before = BytesReadByProcess();
    timeBase = 5.0;
    ASSERT_EQ(ProbeStream(U16(none), timeBase), ErrorCode::None);
    EXPECT_EQ(timeBase, 5.0);
    const std::uint64_t read = BytesReadByProcess() - before;
    EXPECT_GE(read, std::uint64_t(kProbeSize));
    EXPECT_LE(read, std::uint64_t(kProbeSize) + 65536);  // the file's name and metadata reads aside
}

}  // namespace
}  // namespace NM2VIndexer
