#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "indexer/ScanChunk.h"
#include "syntax/FrameRate.h"
#include "tests/indexer/IndependentIndex.h"
#include "tests/indexer/ScanTables.h"
#include "tests/indexer/StreamBytes.h"

namespace NM2VIndexer {
namespace {

using qet_indexer_test::Bits;
using qet_indexer_test::Bytes;
using qet_indexer_test::kB;
using qet_indexer_test::kI;
using qet_indexer_test::kP;
using qet_indexer_test::StreamBytes;
using QETSyntax::FrameRateForCode;
using QETSyntax::IsValidFrameRateCode;
using QETSyntax::kDefaultFrameDuration;
using QETSyntax::kDefaultFrameRate;

using Scan = qet_indexer_test::ScanTables;

TEST(FrameRateTable, RatesDefaultAndValidity) {
    struct Row {
        unsigned code;
        double rate;
        bool valid;
    };
    const Row rows[] = {{0, 25.0, false},
                        {1, 23.976023976023978, true},
                        {2, 24.0, true},
                        {3, 25.0, true},
                        {4, 29.97002997002997, true},
                        {5, 30.0, true},
                        {6, 50.0, true},
                        {7, 59.94005994005994, true},
                        {8, 60.0, true},
                        {9, 25.0, false},
                        {12, 25.0, false},
                        {15, 25.0, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(Bits(FrameRateForCode(r.code)), Bits(r.rate)) << "code " << r.code;
        EXPECT_EQ(IsValidFrameRateCode(r.code), r.valid) << "code " << r.code;
    }
    EXPECT_EQ(Bits(FrameRateForCode(1)), Bits(24000.0 / 1001.0));
    EXPECT_EQ(Bits(FrameRateForCode(7)), Bits(60000.0 / 1001.0));
    EXPECT_EQ(kDefaultFrameRate, 25.0);
    EXPECT_EQ(kDefaultFrameDuration, 40.0);
}

TEST(ScanChunk, FreshStateHasTheInitialValues) {
    Scan s;
    EXPECT_EQ(s.state.pieceData, nullptr);
    EXPECT_EQ(s.state.pieceLength, 0u);
    EXPECT_EQ(s.state.groupCount, 0u);
    EXPECT_FALSE(s.state.sequenceHeaderSeen || s.state.groupHeaderSeen || s.state.frameRateValid);
    EXPECT_EQ(s.state.runningTime, 0.0);
    EXPECT_EQ(s.state.frameRate, 25.0);
    EXPECT_EQ(s.state.frameDuration, 40.0);
}

TEST(ScanChunk, AnEntryWaitsUntilItsIntraPictureIsShown) {
    Bytes bytes = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23,   // frame_rate_code 3 in byte 7
                   0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00,   // open group
                   0x00, 0x00, 0x01, 0x00, 0x00, 0x88, 0xFF, 0xF8};  // temporal reference 2, type 1
    Scan s;
    s.Pieces(bytes);
    // The I-picture is held (a later reference picture would show it first).
    EXPECT_EQ(s.offsets.Length(), 0u);
    EXPECT_EQ(s.state.groupCount, 1u);
    EXPECT_TRUE(s.state.frameRateValid);
    EXPECT_EQ(s.state.runningTime, 40.0);
    EXPECT_FALSE(s.state.sequenceHeaderSeen || s.state.groupHeaderSeen);
    FinishScan(s.state);
    ASSERT_EQ(s.offsets.Length(), 1u);
    EXPECT_EQ(s.offsets[0], 0);
    EXPECT_EQ(s.pts[0], 0.0);  // shown first, whatever its temporal reference
    EXPECT_EQ(s.trs[0], 2u);
    EXPECT_EQ(s.groups[0], 0u);
    EXPECT_EQ(s.state.endTicks, 4);
    FinishScan(s.state);  // a second call changes nothing
    EXPECT_EQ(s.offsets.Length(), 1u);
    EXPECT_EQ(s.state.endTicks, 4);
}

TEST(ScanChunk, ASequenceEndShowsTheHeldPicture) {
    for (bool end : {false, true}) {
        SCOPED_TRACE(end ? "with a sequence end code" : "without");
        StreamBytes b;
        b.Entry(3, 0);
        b.Picture(1, kB);
        b.Slice();
        if (end) b.SequenceEnd();
        Scan s;
        s.Pieces(b.bytes());
        // I held at tick 0, B shown over [0, 4); the end code shows the I at 4.
        ASSERT_EQ(s.pts.Length(), end ? 1u : 0u);
        if (end) {
            EXPECT_EQ(s.pts[0], 40.0);
        }
        FinishScan(s.state);
        ASSERT_EQ(s.pts.Length(), 1u);
        EXPECT_EQ(s.pts[0], 40.0);
        EXPECT_EQ(s.state.endTicks, 8);
    }
}

TEST(ScanChunk, EmptyPieceAndNoEntries) {
    Scan s;
    s.Pieces({});
    StreamBytes b;
    b.Picture(0, kP);
    b.Slice();
    s.Pieces(b.bytes());
    EXPECT_EQ(s.offsets.Length() + s.pts.Length() + s.trs.Length() + s.groups.Length(), 0u);
    EXPECT_EQ(s.state.groupCount, 1u);
    EXPECT_EQ(s.state.runningTime, 40.0);
}

// Each case: a stream and the entry offsets (as indices of marked headers) it yields.
TEST(ScanChunk, HeaderMachine) {
    struct Case {
        const char* name;
        std::function<std::vector<std::size_t>(StreamBytes&)> build;  // returns expected entry offsets
    };
    const std::vector<Case> cases = {
        {"group header without a sequence header",
         [](StreamBytes& b) {
             b.GroupHeader();
             b.Picture(0, kI);
             return std::vector<std::size_t>{};
         }},
        {"a P picture uses up the sequence header",
         [](StreamBytes& b) {
             b.SequenceHeader(3);
             b.Picture(0, kP);
             b.GroupHeader();
             b.Picture(0, kI);
             return std::vector<std::size_t>{};
         }},
        {"the second of two sequence headers",
         [](StreamBytes& b) {
             b.SequenceHeader(3);
             b.Slice();
             std::size_t second = b.SequenceHeader(3);
             b.GroupHeader();
             b.Picture(0, kI);
             return std::vector<std::size_t>{second};
         }},
        {"first counted picture decides: a B picture uses up the header pair",
         [](StreamBytes& b) {
             b.SequenceHeader(3);
             b.GroupHeader();
             b.Picture(0, kB);
             b.Picture(1, kI);
             return std::vector<std::size_t>{};
         }},
        {"a group header before the sequence header is not needed",
         [](StreamBytes& b) {
             b.GroupHeader();
             std::size_t seq = b.SequenceHeader(3);
             b.Picture(0, kI);
             return std::vector<std::size_t>{seq};
         }},
        {"no group header at all",
         [](StreamBytes& b) {
             std::size_t a = b.SequenceHeader(3);
             b.Picture(0, kI);
             b.Slice();
             b.Picture(1, kP);
             std::size_t c = b.SequenceHeader(3);
             b.Picture(0, kI);
             return std::vector<std::size_t>{a, c};
         }},
        {"a sequence header without an intra picture after it",
         [](StreamBytes& b) {
             b.SequenceHeader(3);
             b.Picture(0, kP);
             b.Picture(1, kI);
             return std::vector<std::size_t>{};
         }},
        {"invalid coding types are not there at all",
         [](StreamBytes& b) {
             std::size_t seq = b.SequenceHeader(3);
             b.GroupHeader();
             for (unsigned t : {0u, 5u, 6u, 7u}) b.Picture(0, t);
             b.Picture(0, kI);
             return std::vector<std::size_t>{seq};
         }},
        {"a sequence header after the group header: the later one is the entry",
         [](StreamBytes& b) {
             b.SequenceHeader(3);
             b.GroupHeader();
             std::size_t second = b.SequenceHeader(3);
             b.Picture(0, kI);
             return std::vector<std::size_t>{second};
         }},
        {"other start codes change nothing",
         [](StreamBytes& b) {
             std::size_t seq = b.SequenceHeader(3);
             b.Raw({0, 0, 1, 0xB5, 0x14, 0x8A});  // extension
             b.GroupHeader();
             b.Raw({0, 0, 1, 0xB2, 0x33});  // user data
             b.Picture(5, kI);
             return std::vector<std::size_t>{seq};
         }},
        {"two entries",
         [](StreamBytes& b) {
             std::size_t a = b.Entry(3, 0);
             b.Picture(1, kB);
             std::size_t c = b.Entry(3, 2);
             return std::vector<std::size_t>{a, c};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBytes b;
        const std::vector<std::size_t> want = c.build(b);
        Scan s;
        s.All(b.bytes());
        ASSERT_EQ(s.offsets.Length(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(s.offsets[std::uint32_t(i)], std::int64_t(want[i]));
        EXPECT_EQ(s.pts.Length(), want.size());
        EXPECT_EQ(s.trs.Length(), want.size());
        EXPECT_EQ(s.groups.Length(), want.size());
    }
}

TEST(ScanChunk, InvalidPictureTypeLeavesTheStateAlone) {
    StreamBytes b;
    b.SequenceHeader(3);
    b.GroupHeader();
    Scan before;
    before.Pieces(b.bytes());
    for (unsigned t : {0u, 5u, 6u, 7u}) b.Picture(3, t);
    Scan after;
    after.Pieces(b.bytes());
    EXPECT_EQ(after.state.groupCount, before.state.groupCount);
    EXPECT_EQ(after.state.runningTime, before.state.runningTime);
    EXPECT_TRUE(after.state.sequenceHeaderSeen);
    EXPECT_TRUE(after.state.groupHeaderSeen);
}

TEST(ScanChunk, FrameRateRules) {
    struct Case {
        const char* name;
        std::vector<unsigned> codes;  // frame_rate_code of each sequence header, in order
        double rate;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"all code 0", {0, 0, 0}, 25.0, false},
        {"3 then 4: the first valid code stays", {3, 3, 4, 4}, 25.0, true},
        {"4 then 3", {4, 3}, 30000.0 / 1001.0, true},
        {"invalid then valid: the next header is read", {0, 15, 6}, 50.0, true},
        {"23.976", {1}, 24000.0 / 1001.0, true},
        {"59.94", {7}, 60000.0 / 1001.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBytes b;
        unsigned pictures = 0;
        for (unsigned code : c.codes) {
            b.Entry(code, 0);
            b.Picture(1, kP);
            pictures += 2;
        }
        Scan s;
        s.All(b.bytes());
        EXPECT_EQ(Bits(s.state.frameRate), Bits(c.rate));
        EXPECT_EQ(Bits(s.state.frameDuration), Bits(1000.0 / c.rate));
        EXPECT_EQ(s.state.frameRateValid, c.valid);
        ASSERT_EQ(s.pts.Length(), c.codes.size());
        // Every picture counts the one duration in force when it is met.
        const qet_indexer_test::ModelScan m = qet_indexer_test::ModelScanBytes(b.bytes().data(), b.size());
        EXPECT_EQ(Bits(s.state.runningTime), Bits(m.running));
        EXPECT_EQ(m.pictures, pictures);
    }
}

TEST(ScanChunk, EntryTimesFollowTheDisplayOrder) {
    // 29.97 fps: one frame is 1001 / 30 ms.
    //   P (before any sequence header)  held, shown over frame 0 when the I comes
    //   entry 0: I tr 2                 held; B tr 0, B tr 1 shown over frames 1, 2
    //   entry 1: I tr 0                 shows entry 0's I over frame 3; itself at frame 4
    StreamBytes b;
    b.Picture(0, kP);
    b.Entry(4, 2);
    b.Picture(0, kB);
    b.Picture(1, kB);
    b.Entry(4, 0);
    Scan s;
    s.Pieces(b.bytes());
    ASSERT_EQ(s.pts.Length(), 1u);
    EXPECT_EQ(s.pts[0], 3003.0 / 30.0);
    FinishScan(s.state);
    ASSERT_EQ(s.pts.Length(), 2u);
    EXPECT_EQ(s.pts[1], 4004.0 / 30.0);
    EXPECT_EQ(s.groups[0], 1u);  // the P picture before entry 0
    EXPECT_EQ(s.groups[1], 3u);  // entry 0's I picture and two B pictures
    EXPECT_EQ(s.trs[0], 2u);
    EXPECT_EQ(s.trs[1], 0u);
    EXPECT_EQ(s.state.groupCount, 1u);
    EXPECT_EQ(s.state.endTicks, 5 * 4);
}

TEST(ScanChunk, AClosedFirstGroupStartsWithItsLeadingBPictures) {
    // 25 fps.  P (no sequence header) | closed: I B B P B B | closed: I B B
    //   P shown over frame 0 when the first I arrives: entry 0 starts at frame 1,
    //   where its two leading B-pictures are shown; I frame 3, P frame 6;
    //   entry 1 (not the first: its own I) frame 9; the end after frame 9.
    StreamBytes b;
    b.Picture(0, kP);
    for (int e = 0; e < 2; ++e) {
        b.SequenceHeader(3);
        b.GroupHeader(true);
        b.Picture(2, kI);
        b.Slice();
        b.Picture(0, kB);
        b.Picture(1, kB);
        if (e == 0) {
            b.Picture(5, kP);
            b.Picture(3, kB);
            b.Picture(4, kB);
        }
    }
    Scan s;
    s.Pieces(b.bytes());
    ASSERT_EQ(s.pts.Length(), 1u);  // known as soon as its I arrives
    EXPECT_EQ(s.pts[0], 40.0);
    FinishScan(s.state);
    ASSERT_EQ(s.pts.Length(), 2u);
    EXPECT_EQ(s.pts[1], 360.0);
    EXPECT_EQ(s.groups[0], 1u);
    EXPECT_EQ(s.groups[1], 6u);
    EXPECT_EQ(s.state.endTicks, 40);

    // Open, the same first group starts with its I-picture at frame 3.
    StreamBytes open;
    open.Picture(0, kP);
    open.SequenceHeader(3);
    open.GroupHeader(false, true);  // broken_link alone does not close it
    open.Picture(2, kI);
    open.Picture(0, kB);
    open.Picture(1, kB);
    Scan o;
    o.All(open.bytes());
    ASSERT_EQ(o.pts.Length(), 1u);
    EXPECT_EQ(o.pts[0], 120.0);
}

TEST(ScanChunk, FieldPicturesJoinIntoOneShownPicture) {
    // 25 fps.  I top field + P bottom field (one coded frame), then a B field
    // pair, then a P frame.  The B pair is shown first over two frame
    // durations [0, 80); the I/P pair then over [80, 160); the P last.
    StreamBytes b;
    b.SequenceHeader(3);
    b.GroupHeader();
    b.Picture(0, kI);
    b.PictureCoding(1);
    b.Slice();
    b.Picture(0, kP);
    b.PictureCoding(2);
    b.Slice();
    b.Picture(0, kB);
    b.PictureCoding(1);
    b.Picture(0, kB);
    b.PictureCoding(2);
    b.Picture(1, kP);
    b.PictureCoding(3);
    b.Slice();
    Scan s;
    s.All(b.bytes());
    ASSERT_EQ(s.pts.Length(), 1u);
    EXPECT_EQ(s.pts[0], 80.0);
    EXPECT_EQ(s.state.groupCount, 5u);  // picture headers, not shown pictures
    EXPECT_EQ(s.state.endTicks, 5 * 4);

    // Without coding extensions the same headers are five frames: the I is
    // held, and the P after it shows it at 0.
    StreamBytes frames;
    frames.Entry(3, 0);
    frames.Picture(0, kP);
    frames.Picture(0, kB);
    frames.Picture(0, kB);
    frames.Picture(1, kP);
    Scan f;
    f.All(frames.bytes());
    ASSERT_EQ(f.pts.Length(), 1u);
    EXPECT_EQ(f.pts[0], 0.0);
}

TEST(ScanChunk, ADecoderRestartAtAChangedSequenceHeaderLosesPictures) {
    // 25 fps.  I0 P3 B1 B2 | sequence header (aspect 2 or 3), group, I2 B0 B1 P5 B3 B4.
    // A changed aspect restarts the decoder: the held P3 is never given out,
    // nor, in an open group, the B-pictures before P5.
    struct Case {
        const char* name;
        unsigned aspect;
        bool closed;
        double pts1;
        std::int64_t endTicks;
        std::vector<std::int64_t> numbers;  // entries' picture numbers, then the count
    };
    const std::vector<Case> cases = {
        // I0 B1 B2 P3 B0 B1 I2 B3 B4 P5: all ten, I2 is the seventh.
        {"same aspect", 2, false, 240.0, 40, {0, 6, 10}},
        // I0 B1 B2, then I2 at frame 3, B3 B4 P5.
        {"changed aspect, open group", 3, false, 120.0, 28, {0, 3, 7}},
        // I0 B1 B2, then B0 B1, I2 at frame 5, B3 B4 P5.
        {"changed aspect, closed group", 3, true, 200.0, 36, {0, 5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBytes b;
        b.Entry(3, 0);
        b.Picture(3, kP);
        b.Picture(1, kB);
        b.Picture(2, kB);
        b.SequenceHeader(3, c.aspect);
        b.GroupHeader(c.closed);
        b.Picture(2, kI);
        for (unsigned tr : {0u, 1u}) b.Picture(tr, kB);
        b.Picture(5, kP);
        for (unsigned tr : {3u, 4u}) b.Picture(tr, kB);
        Scan s;
        s.All(b.bytes());
        ASSERT_EQ(s.pts.Length(), 2u);
        EXPECT_EQ(s.pts[0], 0.0);
        EXPECT_EQ(s.pts[1], c.pts1);
        EXPECT_EQ(s.state.endTicks, c.endTicks);
        std::vector<std::int64_t> numbers;
        for (std::uint32_t i = 0; i < s.state.pictureNumbers.Length(); ++i)
            numbers.push_back(s.state.pictureNumbers[i]);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(s.state.groupCount, 6u);  // picture headers still count
    }
}

TEST(ScanChunk, TemporalReferenceUsesAllTenBitsAndDoesNotMoveThePicture) {
    for (unsigned tr : {0u, 1u, 2u, 3u, 4u, 255u, 256u, 511u, 1023u}) {
        StreamBytes b;
        b.Picture(0, kP);
        b.Entry(3, tr);
        Scan s;
        s.All(b.bytes());
        ASSERT_EQ(s.trs.Length(), 1u);
        EXPECT_EQ(s.trs[0], tr);
        EXPECT_EQ(s.pts[0], 40.0);  // after the P picture, whatever the reference says
    }
}

TEST(ScanChunk, FieldsCutByThePieceEnd) {
    // A picture start code with fewer than six bytes left is ignored.
    StreamBytes a;
    a.Entry(3, 0);
    a.Raw({0, 0, 1, 0x00, 0x00});
    Scan s1;
    s1.Pieces(a.bytes());
    EXPECT_EQ(s1.state.groupCount, 1u);

    // A sequence header whose frame-rate byte is missing is still recorded;
    // the next search starts five bytes after its first byte.
    Bytes cut = {0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x01};
    Scan s2;
    s2.Pieces(cut);
    EXPECT_TRUE(s2.state.sequenceHeaderSeen);
    EXPECT_EQ(s2.state.sequenceHeaderOffset, 0u);
    EXPECT_FALSE(s2.state.frameRateValid);
    EXPECT_EQ(s2.state.frameRate, 25.0);

    // In the next piece, that header's rate is never read; the next header's is.
    StreamBytes b;
    b.Raw({0x77});
    b.SequenceHeader(6);
    b.GroupHeader();
    b.Picture(0, kI);
    b.Slice();
    b.SequenceHeader(1);
    b.GroupHeader();
    b.Picture(0, kI);
    Scan s3;
    s3.All(b.bytes(), {6});  // the first header's byte 7 lies in piece 2
    EXPECT_EQ(Bits(s3.state.frameRate), Bits(24000.0 / 1001.0));
    ASSERT_EQ(s3.offsets.Length(), 2u);
    EXPECT_EQ(s3.offsets[0], 1);
}

TEST(ScanChunk, FrameRateByteIsSkippedOnlyWhenRead) {
    // A closed group header at byte 4 of the first sequence header: hidden
    // while the rate is read (the search goes on after byte 7), seen once the
    // rate is valid.  Each copy: sequence header (+ group header), I, B.
    const Bytes copy = {0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x01, 0xB8, 0x00, 0x00, 0x00, 0x40,  // closed_gop bit
                        0x00, 0x00, 0x01, 0x00, 0x00, 0x08, 0xFF, 0xF8,                          // I
                        0x00, 0x00, 0x01, 0x00, 0x00, 0x18, 0xFF, 0xF8};                         // B
    Bytes twice = copy;
    twice.insert(twice.end(), copy.begin(), copy.end());
    Scan s;
    s.All(twice);
    // Code 0x8 from byte 7 (0xB8) is valid: 60 fps, 1000 / 60 ms a frame.
    EXPECT_EQ(s.state.frameRate, 60.0);
    ASSERT_EQ(s.offsets.Length(), 2u);
    EXPECT_EQ(s.offsets[0], 0);
    EXPECT_EQ(s.offsets[1], std::int64_t(copy.size()));
    // The first group is open (its header unseen): its I is shown after its
    // B, at frame 1, not at 0; the second I after the second B, at frame 3.
    EXPECT_EQ(s.pts[0], 1000.0 / 60.0);
    EXPECT_EQ(s.pts[1], 50.0);

    // Up to the second copy's group header: it is seen there.
    Scan head;
    head.Pieces(Bytes(twice.begin(), twice.begin() + std::ptrdiff_t(copy.size() + 12)));
    EXPECT_TRUE(head.state.sequenceHeaderSeen);
    EXPECT_TRUE(head.state.groupHeaderSeen);
    EXPECT_TRUE(head.state.groupClosed);
}

TEST(ScanChunk, PlainPiecesLoseAStartCodeCutInTwo) {
    StreamBytes b;
    b.Entry(3, 0);
    b.Picture(1, kP);
    const std::size_t pic = b.Picture(2, kP);
    b.Slice();
    Scan whole;
    whole.Pieces(b.bytes());
    Scan cut;
    cut.Pieces(b.bytes(), {pic + 2});  // 00 00 | 01 00
    EXPECT_EQ(cut.state.groupCount + 1, whole.state.groupCount);
    EXPECT_EQ(cut.state.runningTime + 40.0, whole.state.runningTime);
}

TEST(ScanChunk, MatchesTheIndependentRulesOnRandomStreams) {
    std::mt19937 rng(5);
    std::size_t entries = 0;
    for (int round = 0; round < 300; ++round) {
        StreamBytes b;
        const int parts = 5 + int(rng() % 60);
        for (int i = 0; i < parts; ++i) {
            switch (rng() % 12) {
                case 0:
                    b.SequenceHeader(rng() % 16, 2 + rng() % 2);
                    break;
                case 1:
                    b.GroupHeader(rng() % 2, rng() % 2);
                    break;
                case 9:
                case 10:
                    b.PictureCoding(rng() % 4);
                    break;
                case 11:
                    b.SequenceEnd();
                    break;
                case 2:
                case 3:
                    b.Picture(rng() % 1024, rng() % 8);
                    break;
                case 4:
                    b.Slice(rng() % 30);
                    break;
                case 5:
                    b.Raw({0, 0, 1});
                    break;
                case 6:
                    b.Raw({0, 0});
                    break;
                case 7:
                    b.Entry(rng() % 16, rng() % 1024);
                    break;
                default:
                    b.Raw({std::uint8_t(rng())});
                    break;
            }
        }
        Scan s;
        s.All(b.bytes());
        const auto m = qet_indexer_test::ModelScanBytes(b.bytes().data(), b.size());
        entries += m.entries.size();
        EXPECT_EQ(s.state.endTicks, m.endTicks);
        std::vector<std::int64_t> numbers;
        for (std::uint32_t i = 0; i < s.state.pictureNumbers.Length(); ++i)
            numbers.push_back(s.state.pictureNumbers[i]);
        EXPECT_EQ(numbers, m.pictureNumbers);
        ASSERT_EQ(s.pts.Length(), m.entries.size());
        for (std::uint32_t i = 0; i < s.pts.Length(); ++i) {
            EXPECT_EQ(s.offsets[i], m.entries[i].offset);
            EXPECT_EQ(Bits(s.pts[i]), Bits(m.entries[i].pts));
            EXPECT_EQ(s.trs[i], m.entries[i].temporalReference);
            EXPECT_EQ(s.groups[i], m.entries[i].groupLength);
        }
        EXPECT_EQ(s.state.groupCount, m.groupCount);
        EXPECT_EQ(Bits(s.state.runningTime), Bits(m.running));
        EXPECT_EQ(s.state.frameRateValid, m.rateValid);
        EXPECT_EQ(Bits(s.state.frameRate), Bits(m.rate));
        EXPECT_EQ(s.state.sequenceHeaderSeen, m.sequencePending);
        EXPECT_EQ(s.state.groupHeaderSeen, m.groupPending);
        if (m.sequencePending) {
            EXPECT_EQ(s.state.sequenceHeaderOffset, m.sequenceOffset);
        }
    }
    EXPECT_GT(entries, 100u);
}

}  // namespace
}  // namespace NM2VIndexer
