/*
 * Checks that cutting an MPEG-2 stream into pieces at any offset gives the same index, bit for
 * bit, as scanning it in one go. WholeFile makes the reference from a single scan. InPieces and
 * FixedPieces feed the same bytes to a CPieceScanner in ascending order, call Finish, and only
 * then read its State. Snapshot turns both results into plain values that can be compared. The
 * sanity test ties the reference to the independent model, so the cutting tests need only compare
 * against the reference. The remaining tests cover Finish, late or misplaced pieces, and ScanFile
 * on real files.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "indexer/FileScanner.h"
#include "indexer/ScanChunk.h"
#include "platform/File.h"
#include "tests/indexer/IndependentIndex.h"
#include "tests/indexer/ScanTables.h"
#include "tests/indexer/StreamBytes.h"
#include "tests/support/TestStreams.h"

namespace NM2VIndexer {
namespace {

using qet_indexer_test::Bits;
using qet_indexer_test::Bytes;
using qet_indexer_test::kB;
using qet_indexer_test::kI;
using qet_indexer_test::kP;
using qet_indexer_test::StreamBytes;

// Everything a scan leaves behind, doubles by their bits.
struct Snapshot {
    std::vector<std::int64_t> offsets;
    std::vector<std::uint64_t> pts;
    std::vector<std::uint16_t> trs;
    std::vector<std::uint64_t> groups;
    std::vector<std::int64_t> numbers;
    // The last three are doubles in the scan state, kept here as bit patterns so that a difference
    // in the last place fails instead of passing as close enough.
    std::uint64_t groupCount, sequenceHeaderOffset, runningTime, frameRate, frameDuration;
    bool sequenceHeaderSeen, groupHeaderSeen, frameRateValid, finished;
    std::int64_t endTicks;
    bool factsKnown;
    StreamFacts facts;

    static Snapshot Of(const ScanState& s) {
        // Value-initialised, so a field added to Snapshot but not copied below stays zero on both
        // sides and compares equal unnoticed. Add new fields in both places.
        Snapshot r{};
        for (std::uint32_t i = 0; i < s.offsetTable.Length(); ++i) r.offsets.push_back(s.offsetTable[i]);
        for (std::uint32_t i = 0; i < s.ptsTable.Length(); ++i) r.pts.push_back(Bits(s.ptsTable[i]));
        for (std::uint32_t i = 0; i < s.temporalReferenceTable.Length(); ++i)
            r.trs.push_back(s.temporalReferenceTable[i]);
        for (std::uint32_t i = 0; i < s.groupLengthTable.Length(); ++i) r.groups.push_back(s.groupLengthTable[i]);
        for (std::uint32_t i = 0; i < s.pictureNumbers.Length(); ++i) r.numbers.push_back(s.pictureNumbers[i]);
        r.groupCount = s.groupCount;
        r.sequenceHeaderOffset = s.sequenceHeaderOffset;
        r.runningTime = Bits(s.runningTime);
        r.frameRate = Bits(s.frameRate);
        r.frameDuration = Bits(s.frameDuration);
        r.sequenceHeaderSeen = s.sequenceHeaderSeen;
        r.groupHeaderSeen = s.groupHeaderSeen;
        r.frameRateValid = s.frameRateValid;
        r.finished = s.finished;
        r.endTicks = s.endTicks;
        r.factsKnown = s.factsKnown;
        r.facts = s.facts;
        return r;
    }
    // Compares every member in order, facts included, so StreamFacts must itself be comparable
    // with ==.
    bool operator==(const Snapshot&) const = default;

    std::string Describe() const {
        std::ostringstream o;
        // The two pending flags print as adjacent digits: "pending 10" means a sequence header was
        // seen and no group header after it.
        o << offsets.size() << " entries, groupCount " << groupCount << ", pending " << sequenceHeaderSeen
          << groupHeaderSeen << " at " << sequenceHeaderOffset << ", rate valid " << frameRateValid;
        return o.str();
    }
};

// The temporary ScanTables lives until the end of the full expression, long enough for Of to copy
// everything out. Keeping a reference to its state instead would dangle.
Snapshot WholeFile(const Bytes& bytes) { return Snapshot::Of(qet_indexer_test::ScanTables().All(bytes).state); }

// Pieces cut at the given ascending offsets (repeats make empty pieces).
Snapshot InPieces(const Bytes& bytes, const std::vector<std::size_t>& cuts) {
    CPieceScanner scanner;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        // The last round has no cut left and runs to the end of the bytes, so n cuts make n + 1
        // pieces. Cuts must ascend and stay within the size, or end - begin wraps around.
        const std::size_t end = i < cuts.size() ? cuts[i] : bytes.size();
        // EXPECT and not ASSERT, because ASSERT needs a function returning void.
        EXPECT_TRUE(scanner.ScanPiece(bytes.data() + begin, std::uint32_t(end - begin), begin));
        begin = end;
    }
    EXPECT_TRUE(scanner.Finish());
    return Snapshot::Of(scanner.State());
}

// Size must not be 0, or the loop never ends. Ten bytes in fours give cuts 4 and 8, so pieces of
// 4, 4 and 2; a size of ten or more gives no cut at all.
Snapshot FixedPieces(const Bytes& bytes, std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t c = size; c < bytes.size(); c += size) cuts.push_back(c);
    return InPieces(bytes, cuts);
}

// A stream with every header kind, fields right at the end, and the first
// sequence header's rate code invalid so that later ones are read.
Bytes TrickyStream(std::vector<std::size_t>* startCodes) {
    StreamBytes b;
    auto mark = [&](std::size_t at) { startCodes->push_back(at); };
    // These zeros run straight into the zeros of the first start code, so a scanner has to match
    // on the last two zeros before the 01, not the first two.
    b.Raw({0x00, 0x00, 0x00});
    mark(b.SequenceHeader(0));
    mark(b.GroupHeader(true));
    mark(b.Picture(2, kI));
    mark(b.Slice(5));
    mark(b.Picture(0, kB));
    mark(b.Picture(1, kB));
    mark(b.SequenceHeader(4, 3));  // another aspect: the decoder restarts
    mark(b.Picture(5, kP));
    mark(b.GroupHeader());
    mark(b.Picture(1, kI));
    // The rate is valid by now, so the model resumes one byte after this B3 instead of behind its
    // fields, and therefore meets the B8. It also reads the same four bytes as a picture size and
    // aspect, which differ from those before and restart the decoder.
    mark(b.Raw({0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x01, 0xB8}));  // GOP code inside a header's fields
    mark(b.Picture(7, kI));
    mark(b.Slice(3));
    mark(b.Picture(0, 6));  // not a valid type
    mark(b.Entry(6, 3));
    mark(b.Picture(0, kB));
    mark(b.PictureCoding(1));  // a B field pair
    mark(b.Picture(0, kB));
    mark(b.PictureCoding(2));
    mark(b.Picture(2, kP));
    mark(b.PictureCoding(3, true, true));  // a progressive frame repeating its first field
    mark(b.Picture(1, kB));
    mark(b.PictureCoding(3, false, false));
    mark(b.SequenceEnd());
    mark(b.SequenceHeader(3));
    // Only one byte follows the last picture code, while the type sits in the second, so the model
    // does not count a picture here.
    mark(b.Raw({0x00, 0x00, 0x01, 0xB8, 0x00, 0x00, 0x01, 0x00, 0x00}));  // picture cut by the end of file
    return b.bytes();
}

TEST(CPieceScanner, TrickyStreamSanity) {
    std::vector<std::size_t> marks;
    const Bytes bytes = TrickyStream(&marks);
    const Snapshot whole = WholeFile(bytes);
    // The first closed group's I, the I after the header hidden in raw bytes,
    // and the I of the last entry; the I after "sequence header, P" is none.
    EXPECT_EQ(whole.offsets.size(), 3u) << whole.Describe();
    ASSERT_FALSE(whole.pts.empty());
    EXPECT_EQ(whole.pts[0], Bits(0.0));
    // No cuts means one piece: the piece scanner must agree with the plain scan before any cutting
    // is tested.
    EXPECT_EQ(whole, InPieces(bytes, {}));
    const auto m = qet_indexer_test::ModelScanBytes(bytes.data(), bytes.size());
    // Fatal on a mismatch, since the loop below indexes both lists by the model's size.
    ASSERT_EQ(m.entries.size(), whole.offsets.size());
    for (std::size_t i = 0; i < m.entries.size(); ++i) {
        EXPECT_EQ(m.entries[i].offset, whole.offsets[i]);
        EXPECT_EQ(Bits(m.entries[i].pts), whole.pts[i]);
    }
    EXPECT_EQ(m.endTicks, whole.endTicks);
    EXPECT_EQ(m.pictureNumbers, whole.numbers);
}

TEST(CPieceScanner, EveryTwoPieceCutGivesTheWholeFileIndex) {
    std::vector<std::size_t> marks;
    const Bytes bytes = TrickyStream(&marks);
    const Snapshot whole = WholeFile(bytes);
    // The cuts at 0 and at the full size are meant: they make an empty first and an empty last
    // piece.
    for (std::size_t c = 0; c <= bytes.size(); ++c) ASSERT_EQ(InPieces(bytes, {c}), whole) << "cut at " << c;
}

TEST(CPieceScanner, EveryThreePieceCutAroundEachStartCode) {
    std::vector<std::size_t> marks;
    const Bytes bytes = TrickyStream(&marks);
    const Snapshot whole = WholeFile(bytes);
    for (std::size_t at : marks) {
        // Clamped because at is unsigned. For a start code at 20, the first cut runs from 11 to 29
        // and the second from the first cut to 37; equal cuts make an empty middle piece.
        const std::size_t lo = at >= 9 ? at - 9 : 0;
        for (std::size_t c1 = lo; c1 <= std::min(bytes.size(), at + 9); ++c1)
            for (std::size_t c2 = c1; c2 <= std::min(bytes.size(), at + 17); ++c2)
                ASSERT_EQ(InPieces(bytes, {c1, c2}), whole) << "start code at " << at << ", cuts " << c1 << ", " << c2;
    }
}

TEST(CPieceScanner, EveryPieceSize) {
    std::vector<std::size_t> marks;
    const Bytes bytes = TrickyStream(&marks);
    const Snapshot whole = WholeFile(bytes);
    // The last two sizes both leave the stream uncut, one fitting it exactly and one exceeding it.
    for (std::size_t size = 1; size <= bytes.size() + 1; ++size)
        ASSERT_EQ(FixedPieces(bytes, size), whole) << "pieces of " << size;
}

TEST(CPieceScanner, RandomStreamsAndRandomCuts) {
    // A fixed seed, so the round and try in a failure message can be reached again with the same
    // build.
    std::mt19937 rng(21);
    for (int round = 0; round < 400; ++round) {
        StreamBytes b;
        const int parts = 3 + int(rng() % 40);
        for (int i = 0; i < parts; ++i) {
            switch (rng() % 11) {
                case 0:
                    b.SequenceHeader(rng() % 10, 2 + rng() % 2);
                    break;
                case 1:
                    b.GroupHeader(rng() % 2, false);
                    break;
                case 8:
                case 9:
                    b.PictureCoding(rng() % 4);
                    break;
                case 10:
                    b.SequenceEnd();
                    break;
                case 2:
                    b.Picture(rng() % 1024, rng() % 8);
                    break;
                case 3:
                    b.Entry(rng() % 9, rng() % 4);
                    break;
                case 4:
                    // A bare prefix: the first byte of whatever part follows becomes its code, so
                    // a following header's leading 00 turns it into a picture start code.
                    b.Raw({0, 0, 1});
                    break;
                case 5:
                    b.Raw({0, 0, 0});
                    break;
                case 6:
                    b.Slice(rng() % 9);
                    break;
                default:
                    b.Raw({std::uint8_t(rng() % 3)});
                    break;
            }
        }
        const Bytes& bytes = b.bytes();
        const Snapshot whole = WholeFile(bytes);
        for (int k = 0; k < 20; ++k) {
            std::vector<std::size_t> cuts(rng() % 12);
            // The + 1 lets a cut fall at the very end. Repeated values are kept and make empty
            // pieces.
            for (auto& c : cuts) c = rng() % (bytes.size() + 1);
            // InPieces relies on ascending cuts.
            std::sort(cuts.begin(), cuts.end());
            ASSERT_EQ(InPieces(bytes, cuts), whole) << "round " << round << " try " << k;
        }
    }
}

TEST(CPieceScanner, KeepsWhatPlainPiecesLose) {
    // An intra picture whose start code is cut 00 00 | 01 00.
    StreamBytes b;
    b.Entry(3, 0);
    b.Picture(1, kB);
    b.SequenceHeader(3);
    b.GroupHeader();
    const std::size_t pic = b.Picture(2, kI);
    b.Slice();
    const Bytes& bytes = b.bytes();

    qet_indexer_test::ScanTables plain;
    // Neither piece holds the whole four-byte start code, so scanning each by itself misses the
    // second intra picture and its entry.
    plain.All(bytes, {pic + 2});
    EXPECT_EQ(plain.offsets.Length(), 1u);

    const Snapshot mended = InPieces(bytes, {pic + 2});
    ASSERT_EQ(mended.offsets.size(), 2u);
    EXPECT_EQ(mended, WholeFile(bytes));

    // The frame-rate byte of the first sequence header in the next piece.
    const Snapshot rate = InPieces(bytes, {7});
    EXPECT_TRUE(rate.frameRateValid);
    EXPECT_EQ(rate, WholeFile(bytes));
}

TEST(CPieceScanner, EmptyFileFinishAndLatePieces) {
    CPieceScanner empty;
    EXPECT_TRUE(empty.Finish());
    EXPECT_EQ(empty.State().ptsTable.Length(), 0u);
    EXPECT_EQ(empty.State().groupCount, 0u);

    StreamBytes b;
    b.Entry(3, 0);
    CPieceScanner s;
    s.ScanPiece(b.bytes().data(), std::uint32_t(b.size()), 0);
    EXPECT_TRUE(s.Finish());
    EXPECT_TRUE(s.Finish());
    // The offset continues exactly where the stream ended, so it is the finished scan, not a gap,
    // that makes this piece ignored. End stays where it was too.
    s.ScanPiece(b.bytes().data(), std::uint32_t(b.size()), b.size());  // ignored
    EXPECT_EQ(Snapshot::Of(s.State()), WholeFile(b.bytes()));
    EXPECT_EQ(s.End(), b.size());
}

TEST(CPieceScanner, HeldBackStartCodeNeedsFinish) {
    // The picture's fields end the file: only Finish may judge it.
    StreamBytes b;
    b.SequenceHeader(3);
    b.GroupHeader();
    // The type is bits 3 to 5 of the last byte: 0x08 >> 3 is 1, an I-picture.
    b.Raw({0x00, 0x00, 0x01, 0x00, 0x00, 0x08});  // I picture, six bytes
    CPieceScanner s;
    s.ScanPiece(b.bytes().data(), std::uint32_t(b.size()), 0);
    EXPECT_EQ(s.State().ptsTable.Length(), 0u);
    s.Finish();
    EXPECT_EQ(s.State().ptsTable.Length(), 1u);
}

TEST(CPieceScanner, PieceOutOfSequenceStartsAfresh) {
    StreamBytes b;
    b.Entry(3, 0);
    const Bytes& bytes = b.bytes();
    CPieceScanner s;
    s.ScanPiece(bytes.data(), 2, 0);  // 00 00 carried
    // A gap: bytes 2.. arrive as if at 1000; the carried 00 00 is dropped.
    s.ScanPiece(bytes.data() + 2, std::uint32_t(bytes.size() - 2), 1000);
    s.Finish();
    // The second piece starts with 01 B3, which is no start code without the dropped zeros. The
    // picture is then met with no sequence header before it and makes no entry; had the zeros been
    // kept, there would be one.
    EXPECT_EQ(s.State().ptsTable.Length(), 0u);
    // The end follows the offset given with the last piece, not the number of bytes fed.
    EXPECT_EQ(s.End(), 1000 + bytes.size() - 2);
}

TEST(ScanFile, SmallPiecesOfARealStreamGiveTheWholeFileIndex) {
    const std::string path = qet_test::TestStream("mpeg2_pal_open");
    const Bytes bytes = qet_test::ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 100000u);
    const Snapshot whole = WholeFile(bytes);
    // Guards against a comparison of nearly empty indexes, which would prove little.
    ASSERT_GT(whole.offsets.size(), 5u);
    // The model reads at most eight bytes for a start code with its fields, so the small sizes lie
    // below, at and just above that length.
    for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 4093u})
        EXPECT_EQ(FixedPieces(bytes, piece), whole) << "pieces of " << piece;
    // Pieces smaller and larger than a read step, and cut off its grid.
    for (std::uint32_t piece : {4093u, 65536u, kScanStep + kScanStep / 2 + 1, std::uint32_t(bytes.size()), 52428800u}) {
        // A new scanner for each size, since a finished one ignores further pieces. Finish is not
        // called here: ScanFile has to leave the state of a finished scan by itself.
        CPieceScanner s;
        ASSERT_TRUE(ScanFile(QETPlatform::Utf8ToUtf16(path), piece, s)) << piece;
        EXPECT_EQ(Snapshot::Of(s.State()), whole) << "pieces of " << piece;
        EXPECT_EQ(s.End(), bytes.size());
    }
}

TEST(ScanFile, Failures) {
    CPieceScanner s;
    EXPECT_FALSE(ScanFile(u"/nonexistent/qet/stream.m2v", 1024, s));
    const std::string dir = qet_test::TempDir();
    // The file exists and can be read, so the piece size of 0 is what makes the next call fail.
    qet_test::WriteFileBytes(dir + "/a.m2v", {0, 0, 1, 0xB3});
    EXPECT_FALSE(ScanFile(QETPlatform::Utf8ToUtf16(dir + "/a.m2v"), 0, s));
    // The path names a directory, which exists but is no stream to read.
    EXPECT_FALSE(ScanFile(QETPlatform::Utf8ToUtf16(dir), 1024, s));
}

}  // namespace
}  // namespace NM2VIndexer
