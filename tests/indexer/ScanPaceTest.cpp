// The pace of a scan: the pause between pieces as set, none after the last
// piece, and the wait for a scan's outcome that the open sequence uses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "indexer/CIndexer.h"
#include "tests/indexer/CIndexerTestSupport.h"

namespace NM2VIndexer {
namespace {

using namespace std::chrono_literals;

std::u16string U16(const std::string& s) { return QETPlatform::Utf8ToUtf16(s); }

std::uint32_t PieceFor(const std::string& path, std::uint64_t n) {
    return static_cast<std::uint32_t>((std::filesystem::file_size(path) + n - 1) / n);
}

class ScanPace : public indexer_test::ShmRootTest {};

TEST_F(ScanPace, PauseIsFiftyUnlessSetAndAtMostOneSecond) {
    CIndexer indexer(u"/nonexistent/qet/clip.m2v");
    EXPECT_EQ(indexer.ScanPause(), 50ms);
    for (auto [set, want] : {std::pair{0u, 0}, {1u, 1}, {1000u, 1000}, {1001u, 1000}, {4000000000u, 1000}}) {
        indexer.SetScanPause(set);
        EXPECT_EQ(indexer.ScanPause(), std::chrono::milliseconds(want)) << set;
    }
}

TEST_F(ScanPace, WaitEndsWithTheScanAndTheIndexIsThenComplete) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const indexer_test::PlainIndex want = indexer_test::ReferenceIndex(path);
    CIndexer indexer(U16(path), PieceFor(path, 4));
    indexer.SetScanPause(0);
    ASSERT_EQ(indexer.AttachOrStart(), IndexLook::Building);
    ASSERT_TRUE(indexer.WaitForScanOutcome(60s));
    // No poll needed: the outcome is there when the wait ends.
    EXPECT_TRUE(indexer.IsComplete());
    EXPECT_EQ(indexer.ScanFailure(), QETPlatform::ErrorCode::None);
    EXPECT_EQ(indexer.GetDuration(), want.duration);
    // Still signalled: a later wait returns at once.
    EXPECT_TRUE(indexer.WaitForScanOutcome(0ms));
}

TEST_F(ScanPace, WaitEndsWithAFailedScan) {
    CIndexer indexer(U16(dir_ + "/missing.m2v"));
    ASSERT_EQ(indexer.AttachOrStart(), IndexLook::Building);
    ASSERT_TRUE(indexer.WaitForScanOutcome(60s));
    EXPECT_EQ(indexer.ScanFailure(), QETPlatform::ErrorCode::FileAccess);
    EXPECT_FALSE(indexer.IsComplete());
}

TEST_F(ScanPace, AWaiterForAnotherBuilderWaitsTheWholeTimeout) {
    const std::string path = CopyOf("mpeg2_pal_open");
    CIndexer builder(U16(path), PieceFor(path, 20));
    builder.SetScanPause(1000);
    ASSERT_EQ(builder.AttachOrStart(), IndexLook::Building);
    CIndexer waiter(U16(path));
    ASSERT_EQ(waiter.AttachOrStart(), IndexLook::Building);
    EXPECT_FALSE(waiter.WaitForScanOutcome(30ms)) << "the waiter has no scan of its own";
    EXPECT_FALSE(builder.IsComplete());
}

TEST_F(ScanPace, PausesComeBetweenPiecesOnly) {
    const std::string path = CopyOf("mpeg2_pal_open");
    // Two pieces: one pause of a second between them...
    CIndexer two(U16(path), PieceFor(path, 2));
    two.SetScanPause(1000);
    ASSERT_EQ(two.AttachOrStart(), IndexLook::Building);
    EXPECT_FALSE(two.WaitForScanOutcome(300ms)) << "no pause after the first piece";
    EXPECT_LT(two.GetProgress(), 100.0);
    ASSERT_TRUE(two.WaitForScanOutcome(60s));
    EXPECT_TRUE(two.IsComplete());

    // ...and one piece: none, since nothing is read after the last piece.  A
    // pause there would hold the outcome back a full second.
    std::filesystem::copy_file(path, dir_ + "/one.m2v");
    CIndexer one(U16(dir_ + "/one.m2v"), kScanPieceSize);
    one.SetScanPause(1000);
    ASSERT_EQ(one.AttachOrStart(), IndexLook::Building);
    EXPECT_TRUE(one.WaitForScanOutcome(900ms)) << "a pause after the last piece";
    EXPECT_TRUE(one.IsComplete());
}

}  // namespace
}  // namespace NM2VIndexer
