/*
 * Runs CIndexer over private copies of test streams and compares its index with the one a single
 * unbroken scan of the same bytes gives. Several indexers in one process stand in for several
 * readers of a file: they meet through a status record in shared memory, which the tests also open
 * directly to watch or overwrite. One indexer builds and publishes while the others wait for it
 * and attach. What a test keeps alive matters, because a record or a set of tables goes once
 * nobody holds it. Where sharing cannot work, the indexer is expected to build privately and give
 * a reason.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "indexer/CIndexer.h"
#include "storage/CStatusStorage.h"
#include "storage/ShareMemNames.h"
#include "tests/indexer/CIndexerTestSupport.h"
#include "tests/support/ProcessThreads.h"

namespace NM2VIndexer {
namespace {

using indexer_test::PlainIndex;
using indexer_test::ReferenceIndex;
using QETStorage::NameHash;
using QETStorage::StatusAbandoned;
using QETStorage::StatusComplete;
using QETStorage::StatusEmpty;
using QETStorage::StatusIndexing;

std::u16string U16(const std::string& s) { return QETPlatform::Utf8ToUtf16(s); }

std::uint64_t FileSize(const std::string& path) { return std::filesystem::file_size(path); }

// A piece size that cuts the file into n pieces (the last one shorter).
std::uint32_t PieceFor(const std::string& path, std::uint64_t n) {
    // Rounds up so that no extra piece is left over: 10 bytes in 3 pieces give (10 + 2) / 3 = 4,
    // cut as 4, 4 and 2, where rounding down to 3 would leave a fourth piece of one byte. When n
    // comes close to the file size, fewer than n pieces can result: 10 bytes and n = 6 give size
    // 2, so 5 pieces.
    return static_cast<std::uint32_t>((FileSize(path) + n - 1) / n);
}

// Polls until the indexer is complete or has failed; false after a minute,
// which only keeps a hang from stalling the suite.
bool PollUntilComplete(CIndexer& indexer) {
    for (int i = 0; i < 60000; ++i) {
        // The poll drives the work as well as looking at it: many tests call this on a fresh
        // indexer without AttachOrStart, and the build or the attachment begins here.
        if (indexer.PollComplete()) return true;
        // A failed build never becomes complete, so without this look the tests of unreadable or
        // changed files would wait out the whole minute.
        if (indexer.ScanFailure() != QETPlatform::ErrorCode::None) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Reads the record as another indexer would find it. The claim flag goes in as false and whatever
// comes back in it is dropped, since the callers want only the record; several of them call this
// in a loop while a build is running.
StatusRecord ReadStatus(CStatusStorage& status) {
    StatusRecord record;
    CStatusStorage::ResetRecord(record);
    bool claim = false;
    EXPECT_TRUE(status.CheckAndClaim(&claim, &record));
    return record;
}

// The duration is compared exactly, without a tolerance: the same bytes must give the same double
// wherever the pieces were cut. The picture numbers in PlainIndex are not compared. The lengths in
// the messages are only a first hint, as two tables of equal length can still differ in their
// values.
void ExpectIndexEquals(CIndexer& indexer, const PlainIndex& want) {
    indexer.WithIndex([&](double duration, const SeekTable& seek, const PtsTable& pts, const OffsetTable& offsets) {
        EXPECT_EQ(duration, want.duration);
        EXPECT_TRUE(seek == want.seek) << "seek table: " << seek.Length() << " vs " << want.seek.Length();
        EXPECT_TRUE(pts == want.pts) << "PTS table: " << pts.Length() << " vs " << want.pts.Length();
        EXPECT_TRUE(offsets == want.offsets) << "offsets: " << offsets.Length() << " vs " << want.offsets.Length();
    });
}

class CIndexerTest : public indexer_test::ShmRootTest {};

// ---- the scan ----------------------------------------------------------------

struct ScanCase {
    const char* recipe;
    std::uint64_t pieces;  // 0: the real piece size
};

class CIndexerScan : public CIndexerTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(CIndexerScan, GivesTheIndexOfOneWholeFileScanWhereverPiecesAreCut) {
    const std::string path = CopyOf(GetParam().recipe);
    const PlainIndex want = ReferenceIndex(path);
    // An empty reference would let a scanner that finds nothing pass the comparison.
    ASSERT_GT(want.pts.Length(), 0u);
    CIndexer indexer(U16(path), GetParam().pieces ? PieceFor(path, GetParam().pieces) : kScanPieceSize);
    ASSERT_TRUE(PollUntilComplete(indexer));
    EXPECT_EQ(indexer.Source(), IndexSource::Scanned);
    EXPECT_TRUE(indexer.IsShared());
    EXPECT_EQ(indexer.GetProgress(), 100.0);
    EXPECT_EQ(indexer.GetDuration(), want.duration);
    ExpectIndexEquals(indexer, want);
}

// The first two streams run at the real piece size and also cut into a few pieces; the other two
// run only cut into four.
INSTANTIATE_TEST_SUITE_P(Streams, CIndexerScan,
                         ::testing::Values(ScanCase{"mpeg2_pal_open", 0}, ScanCase{"mpeg2_pal_open", 3},
                                           ScanCase{"mpeg2_pal_open", 7}, ScanCase{"mpeg1_ntsc", 0},
                                           ScanCase{"mpeg1_ntsc", 5}, ScanCase{"mpeg2_ntsc", 4},
                                           ScanCase{"mpeg2enc_pal", 4}));

TEST_F(CIndexerTest, ProgressOfAThreePieceScanRisesByWholePieces) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const std::uint32_t piece = PieceFor(path, 3);
    const double size = static_cast<double>(FileSize(path));
    // The progress after 0, 1, 2 and 3 pieces. For a file of 1000 bytes the piece is 334, which
    // gives 0, 33.4, 66.8 and 100; the last piece stops at the file's end, so the last value is
    // 100 and not 100.2. The values are matched exactly below, so the order of the arithmetic here
    // matters.
    const std::vector<double> allowed = {0.0, piece * 100.0 / size, 2.0 * piece * 100.0 / size, 100.0};

    // A handle of the test's own on the same record, so the values read are those published to
    // other indexers, not the builder's private ones.
    CStatusStorage status(U16(path), IndexerNamesVariant(U16(path)));
    CIndexer builder(U16(path), piece);
    ASSERT_EQ(builder.AttachOrStart(), IndexLook::Building);
    std::vector<double> seen;
    StatusRecord record;
    // The body runs before the status is tested, so the record that ends the loop is sampled too
    // and its 100 gets into the list. A value is added only when it differs from the last one.
    do {
        record = ReadStatus(status);
        if (seen.empty() || seen.back() != record.progress) seen.push_back(record.progress);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (record.status == StatusIndexing);
    EXPECT_EQ(record.status, StatusComplete);
    // In order, each one of the four values, no other value.
    std::size_t next = 0;
    // The search position never moves back, so a falling progress fails as surely as an unknown
    // value. Seen values of 0, 66.8 and 100 pass, with 33.4 skipped; after 66.8, a 33.4 would run
    // the search off the end.
    for (double p : seen) {
        while (next < allowed.size() && allowed[next] != p) ++next;
        ASSERT_LT(next, allowed.size()) << "unexpected progress " << p;
    }
    EXPECT_EQ(seen.back(), 100.0);
    // One of the two middle values is enough, because sampling every 2 ms can miss a short step.
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), allowed[1]) != seen.end() ||
                std::find(seen.begin(), seen.end(), allowed[2]) != seen.end())
        << "no progress between pieces was published";
}

TEST_F(CIndexerTest, ScanThreadRunsAtNiceTenAndEndsWithTheScan) {
    const std::string path = CopyOf("mpeg2_pal_open");
    // On Linux the nice value belongs to a thread, and a new thread inherits that of its creator,
    // so the value to expect is counted from this thread's own.
    const int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    const std::size_t threadsBefore = indexer_test::ThreadCount();
    auto indexer = std::make_unique<CIndexer>(U16(path), PieceFor(path, 40));
    ASSERT_EQ(indexer->AttachOrStart(), IndexLook::Building);
    const std::vector<int> nices = indexer_test::ThreadNiceValues();
    EXPECT_EQ(nices.size(), threadsBefore + 1);
    // From a base of 0 the scan thread shows 10; from a base of 12 the sum of 22 is held at 19,
    // the highest nice value Linux has.
    EXPECT_EQ(std::count(nices.begin(), nices.end(), std::min(base + 10, 19)), 1);
    // The destructor alone has to end the thread; no StopScan comes before it.
    indexer.reset();
    EXPECT_EQ(qet_test::ThreadsOfThisProcessDownTo(threadsBefore), threadsBefore);
}

TEST_F(CIndexerTest, EmptyFileCompletesWithAnEmptyIndexAndPublishesIt) {
    const std::string path = dir_ + "/empty.m2v";
    qet_test::WriteFileBytes(path, {});
    CIndexer first(U16(path));
    ASSERT_TRUE(PollUntilComplete(first));
    EXPECT_EQ(first.GetDuration(), 0.0);
    // The duration of an empty index is 0.0, not the -1.0 that a PlainIndex starts with.
    ExpectIndexEquals(first, PlainIndex{{}, {}, {}, 0.0, {}});
    CIndexer second(U16(path));
    // The first indexer is still alive, so one look is enough to attach: a published index without
    // entries counts as complete, not as absent.
    EXPECT_EQ(second.AttachOrStart(), IndexLook::Complete);
    EXPECT_TRUE(second.IsComplete());
    EXPECT_EQ(second.Source(), IndexSource::Attached);
    // With no entries, even time 0 has to answer "not found" instead of reading a first entry.
    EXPECT_FALSE(second.EntryFor(0.0, EntrySide::Before).entry.Found());
}

TEST_F(CIndexerTest, LookupsAnswerFromTheScannedIndex) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const PlainIndex want = ReferenceIndex(path);
    CIndexer indexer(U16(path));
    ASSERT_TRUE(PollUntilComplete(indexer));
    EntryAnswer a = indexer.EntryFor(0.0, EntrySide::Before);
    EXPECT_EQ(a.entry.offset, want.offsets[0]);
    EXPECT_EQ(a.entry.pts, want.pts[0]);
    // Lookup times count from the first entry's time, not from zero. With entry times 40, 520 and
    // 1000 this is 960: AtOrAfter gives entry 2, which lies exactly there, while Before is strict
    // and gives entry 1. Time 0 with Before still gave entry 0 above, though nothing lies earlier.
    const double third = want.pts[2] - want.pts[0];
    a = indexer.EntryFor(third, EntrySide::AtOrAfter);
    EXPECT_EQ(a.entry.offset, want.offsets[2]);
    EXPECT_EQ(a.entry.pts, want.pts[2]);
    EXPECT_EQ(indexer.EntryFor(third, EntrySide::Before).entry.offset, want.offsets[1]);
    // A time past the end has no entry, and the offset is -1; the last entry is not handed out in
    // its place.
    EXPECT_EQ(indexer.EntryFor(want.duration + 500.0, EntrySide::Before).entry.offset, -1);
}

// ---- sharing ---------------------------------------------------------------

TEST_F(CIndexerTest, SecondIndexerShowsTheBuildersProgressThenAttachesToTheSameIndex) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const PlainIndex want = ReferenceIndex(path);
    CIndexer builder(U16(path), PieceFor(path, 8));
    ASSERT_EQ(builder.AttachOrStart(), IndexLook::Building);

    // Counted once the builder's thread has been started, so that thread is part of the limit used
    // in the loop.
    const std::size_t threads = indexer_test::ThreadCount();
    CIndexer waiter(U16(path), PieceFor(path, 8));
    std::vector<double> progress;
    IndexLook status;
    // Each call looks at the record again, and the progress read after it is what the builder had
    // published by then.
    while ((status = waiter.AttachOrStart()) == IndexLook::Building) {
        progress.push_back(waiter.GetProgress());
        // The builder's thread may end meanwhile; a scan of the waiter's own would add one.
        EXPECT_LE(indexer_test::ThreadCount(), threads) << "the waiter started a scan of its own";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(status, IndexLook::Complete);
    EXPECT_TRUE(waiter.IsComplete());
    EXPECT_EQ(waiter.Source(), IndexSource::Attached);
    EXPECT_EQ(waiter.GetProgress(), 100.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // With eight pieces the published steps are about 12.5 apart, so a waiter that polls every 5
    // ms should meet one between the two ends.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0.0 && p < 100.0; }))
        << "the builder's progress never showed";
    EXPECT_EQ(builder.Source(), IndexSource::Scanned);
    EXPECT_EQ(waiter.GetDuration(), builder.GetDuration());
    ExpectIndexEquals(waiter, want);
    ExpectIndexEquals(builder, want);
}

TEST_F(CIndexerTest, ASlowButLiveBuilderKeepsItsWaiterPastTheStallLimit) {
    const std::string path = CopyOf("mpeg2_pal_open");
    // Each piece followed by the longest pause: the build outlasts the limit,
    // though no gap between two updates of its record comes near it.
    const int pieces = static_cast<int>(NM2VIndexer::kBuilderStallLimit / std::chrono::milliseconds(kMaxScanPause)) + 3;
    // The count comes from limit / pause + 3. With a limit of 10 s and a pause of 500 ms, say,
    // that is 20 + 3 = 23 pieces, and the pauses alone carry the build past the limit.
    CIndexer builder(U16(path), PieceFor(path, pieces));
    // Set before the build starts, so that the pause holds from the first piece on.
    builder.SetScanPause(kMaxScanPause);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(builder.AttachOrStart(), IndexLook::Building);
    CIndexer waiter(U16(path));
    while (!waiter.PollComplete()) {
        // Private would mean that the waiter had given up on a builder that was still publishing.
        // The stall is measured from the last change of the record, not from the start of the
        // build.
        ASSERT_NE(waiter.GetSharing().state, ShareState::Private) << waiter.GetSharing().reason;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Shows that the build really outlasted the limit; a faster one would have passed without
    // trying the rule.
    EXPECT_GT(std::chrono::steady_clock::now() - start, NM2VIndexer::kBuilderStallLimit);
    EXPECT_EQ(waiter.Source(), IndexSource::Attached);
    ExpectIndexEquals(waiter, ReferenceIndex(path));
}

TEST_F(CIndexerTest, ACompleteIndexerAnswersWithoutTouchingTheRecord) {
    const std::string path = CopyOf("mpeg1_cif");
    CIndexer indexer(U16(path));
    ASSERT_TRUE(PollUntilComplete(indexer));
    CStatusStorage status(U16(path), IndexerNamesVariant(U16(path)));
    ASSERT_TRUE(status.MarkAbandoned());  // whatever the record says now
    // The answer comes from the index the indexer already holds. Had it gone by the record, it
    // would have found an abandoned build and not a complete one.
    EXPECT_EQ(indexer.AttachOrStart(), IndexLook::Complete);
    EXPECT_EQ(indexer.GetProgress(), 100.0);
    EXPECT_EQ(ReadStatus(status).status, StatusAbandoned);
}

TEST_F(CIndexerTest, StoppedBuildIsAbandonedAndTheNextIndexerClaimsIt) {
    const std::string path = CopyOf("mpeg2_pal_open");
    CStatusStorage status(U16(path), IndexerNamesVariant(U16(path)));  // keeps the record alive between the indexers
    const std::size_t threadsBefore = indexer_test::ThreadCount();
    auto builder = std::make_unique<CIndexer>(U16(path), PieceFor(path, 20));
    ASSERT_EQ(builder->AttachOrStart(), IndexLook::Building);
    while (ReadStatus(status).progress == 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The loop above waited for the first published progress, so the stop falls inside the scan
    // and not before it.
    EXPECT_TRUE(builder->StopScan());
    EXPECT_FALSE(builder->StopScan());  // no thread left
    StatusRecord record = ReadStatus(status);
    EXPECT_EQ(record.status, StatusAbandoned);
    // Abandoning also sets the progress back to 0, though the loop above had just read a higher
    // value, so the next builder's progress starts afresh.
    EXPECT_EQ(record.progress, 0.0);
    EXPECT_EQ(qet_test::ThreadsOfThisProcessDownTo(threadsBefore), threadsBefore);
    builder.reset();

    CIndexer next(U16(path));
    // An abandoned record can be claimed at once; the new indexer does its own scan and does not
    // wait for a builder that is gone.
    ASSERT_TRUE(PollUntilComplete(next));
    EXPECT_EQ(next.Source(), IndexSource::Scanned);
    ExpectIndexEquals(next, ReferenceIndex(path));
}

TEST_F(CIndexerTest, DestroyingTheBuilderMidScanAbandonsTheRecord) {
    const std::string path = CopyOf("mpeg2_pal_open");
    CStatusStorage status(U16(path), IndexerNamesVariant(U16(path)));
    auto builder = std::make_unique<CIndexer>(U16(path), PieceFor(path, 20));
    ASSERT_EQ(builder->AttachOrStart(), IndexLook::Building);
    // Destroying a building indexer has to leave the same record as StopScan. If it still said
    // indexing, later openers would wait for nobody until the stall limit.
    builder.reset();
    EXPECT_EQ(ReadStatus(status).status, StatusAbandoned);
}

TEST_F(CIndexerTest, RestoredIndexIsCompleteAndPublished) {
    const std::string path = CopyOf("mpeg2_ntsc");
    PlainIndex want = ReferenceIndex(path);
    CIndexer restored(U16(path));
    // Installing is also publishing: no call to Publish follows, yet the next indexer attaches at
    // its first poll.
    ASSERT_TRUE(restored.InstallRestoredIndex(want.duration, want.seek, want.pts, want.offsets));
    EXPECT_EQ(restored.Source(), IndexSource::Restored);
    EXPECT_TRUE(restored.IsComplete());
    CIndexer other(U16(path));
    EXPECT_TRUE(other.PollComplete());
    EXPECT_EQ(other.Source(), IndexSource::Attached);
    ExpectIndexEquals(other, want);
}

// ---- builds that cannot finish or cannot be shared ---------------------------

TEST_F(CIndexerTest, UnreadableFileEndsTheBuildWithAFileAccessFailure) {
    const std::string missing = dir_ + "/missing.m2v";
    const std::string directory = dir_ + "/a-directory.m2v";
    std::filesystem::create_directory(directory);
    // Two kinds of unreadable path: one that does not exist, and one that exists but, being a
    // directory, gives no bytes to read.
    for (const std::string& path : {missing, directory}) {
        CStatusStorage status(U16(path), IndexerNamesVariant(U16(path)));
        {
            CIndexer indexer(U16(path));
            EXPECT_FALSE(PollUntilComplete(indexer)) << path;
            EXPECT_EQ(indexer.ScanFailure(), QETPlatform::ErrorCode::FileAccess) << path;
            // After a failure the look still says Building, so a caller that waits on it alone
            // would never stop; the end shows only in ScanFailure.
            EXPECT_EQ(indexer.AttachOrStart(), IndexLook::Building);
            EXPECT_EQ(indexer.GetProgress(), 0.0);
            // Without the file's identity no shared index can be told to be
            // of it: the build was private, and claimed nothing.
            EXPECT_EQ(indexer.GetSharing().state, ShareState::Private);
            EXPECT_EQ(indexer.GetSharing().reason, "the file could not be read when the opening began");
        }
        EXPECT_EQ(ReadStatus(status).status, StatusEmpty) << path;
    }
}

// ---- a file rewritten in place -----------------------------------------------

// An encoder writing anew to the same name while another reader holds the
// file: the opener builds the new file's index beside the holder's, which
// keeps its own, and the openers after it share the new one.
TEST_F(CIndexerTest, AFileRewrittenInPlaceIsIndexedAnewBesideTheOldHolder) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const PlainIndex before = ReferenceIndex(path);
    CIndexer holder(U16(path));
    ASSERT_TRUE(PollUntilComplete(holder));
    qet_test::RewriteInPlace(path, qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_no_b")));
    const PlainIndex after = ReferenceIndex(path);
    // The two streams must have different tables, or the comparisons below could not tell the old
    // index from the new one.
    ASSERT_NE(after.pts.Length(), before.pts.Length());

    CIndexer opener(U16(path));
    ASSERT_TRUE(PollUntilComplete(opener));
    EXPECT_EQ(opener.Source(), IndexSource::Scanned);
    ExpectIndexEquals(opener, after);
    // Checked after the opener has published, to show that the new index did not replace the
    // tables the holder is using.
    ExpectIndexEquals(holder, before);
    CIndexer next(U16(path));
    ASSERT_TRUE(PollUntilComplete(next));
    EXPECT_EQ(next.Source(), IndexSource::Attached);
    ExpectIndexEquals(next, after);
}

// A file that changes between the look at its identity and the scan, or
// while it is scanned, gives no index at all.
TEST_F(CIndexerTest, AFileChangedBeforeOrDuringItsScanFailsTheBuild) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const auto other = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_no_b"));
    {
        // The constructor already notes the file's identity, so a rewrite before the first poll is
        // enough to make the scan fail.
        CIndexer indexer(U16(path));
        qet_test::RewriteInPlace(path, other);
        EXPECT_FALSE(PollUntilComplete(indexer));
        EXPECT_EQ(indexer.ScanFailure(), QETPlatform::ErrorCode::FileChanged);
    }
    const auto original = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_pal_open"));
    // Puts the first stream back, so that the second half starts from an unchanged file and a new
    // identity.
    qet_test::RewriteInPlace(path, original);
    CStatusStorage status(U16(path), IndexerNamesVariant(U16(path)));
    CIndexer indexer(U16(path), PieceFor(path, 20));
    // Twenty pieces with 20 ms after each stretch the scan to about 0.4 s, which leaves time to
    // see the first progress and rewrite the file before the end.
    indexer.SetScanPause(20);
    ASSERT_EQ(indexer.AttachOrStart(), IndexLook::Building);
    while (ReadStatus(status).progress == 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Same size, one byte changed: only the modification time tells.
    std::vector<unsigned char> edited = original;
    // Flipping a bit with XOR changes the byte whatever its value was; storing a fixed value could
    // by chance leave it as it was.
    edited[edited.size() / 2] ^= 0x01;
    qet_test::RewriteInPlace(path, edited);
    EXPECT_FALSE(PollUntilComplete(indexer));
    EXPECT_EQ(indexer.ScanFailure(), QETPlatform::ErrorCode::FileChanged);
}

TEST_F(CIndexerTest, UnusableStatusStorageBuildsAPrivateIndex) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const PlainIndex want = ReferenceIndex(path);
    // A shared-memory root that is a plain file: no scope, no section.
    const std::string badRoot = dir_ + "/not-a-directory";
    qet_test::WriteFileBytes(badRoot, {1, 2, 3});
    // Replaces the root that the fixture set up, and has to come before the indexers are made so
    // that both meet the unusable one.
    QETPlatform::UserScope::SetRootForTesting(badRoot);
    CIndexer first(U16(path), PieceFor(path, 2));
    CIndexer second(U16(path), PieceFor(path, 2));
    ASSERT_TRUE(PollUntilComplete(first));
    ASSERT_TRUE(PollUntilComplete(second));
    for (CIndexer* indexer : {&first, &second}) {
        EXPECT_FALSE(indexer->IsShared());
        EXPECT_EQ(indexer->Source(), IndexSource::Scanned);
        ExpectIndexEquals(*indexer, want);
    }
    // A complete index is not enough to publish: without shared memory the call reports false, and
    // the private index stays usable.
    EXPECT_FALSE(first.Publish());
}

TEST_F(CIndexerTest, AttachmentToTablesThatWentWithTheirPublisherScansAgain) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const PlainIndex want = ReferenceIndex(path);
    auto publisher = std::make_unique<CIndexer>(U16(path));
    ASSERT_TRUE(PollUntilComplete(*publisher));
    // The late indexer holds the status record, so it still says complete,
    // but nobody holds the tables once the publisher has gone.
    CIndexer late(U16(path));
    publisher.reset();
    // The record says complete but the tables cannot be opened, so this poll must not report an
    // index. It returns false, and the polls that follow build one.
    EXPECT_FALSE(late.PollComplete());
    ASSERT_TRUE(PollUntilComplete(late));
    EXPECT_EQ(late.Source(), IndexSource::Scanned);
    ExpectIndexEquals(late, want);
    // The new publication serves the next indexer again.
    CIndexer next(U16(path));
    EXPECT_TRUE(next.PollComplete());
    EXPECT_EQ(next.Source(), IndexSource::Attached);
    ExpectIndexEquals(next, want);
}

TEST_F(CIndexerTest, NothingOfAFileStaysInTheScopeOnceItsIndexersAreGone) {
    const std::string path = CopyOf("mpeg1_cif");
    {
        CIndexer a(U16(path));
        ASSERT_TRUE(PollUntilComplete(a));
        CIndexer b(U16(path));
        ASSERT_TRUE(b.PollComplete());
        // Shows that shared objects do exist while the indexers live; without this, the empty list
        // at the end would prove nothing.
        EXPECT_FALSE(ScopeObjects().empty());
    }
    std::vector<std::string> left = ScopeObjects();
    // Objects with qet_mutex in their names are left out of the count, so the test makes no demand
    // that the mutexes go as well.
    left.erase(std::remove_if(left.begin(), left.end(),
                              [](const std::string& n) { return n.find("qet_mutex") != std::string::npos; }),
               left.end());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace NM2VIndexer

namespace NM2VIndexer {
namespace {

// ---- records and scopes that cannot be shared ----------------------------------

TEST_F(CIndexerTest, AStatusCodeNoIndexerWritesBuildsPrivatelyInsteadOfWaiting) {
    const std::string path = CopyOf("mpeg1_cif");
    const PlainIndex want = ReferenceIndex(path);
    // A small positive code, a negative one and the largest 32-bit value, so that a test for one
    // side of the known range alone would not do.
    for (std::int32_t code : {4, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(code);
        CStatusStorage status(U16(path), IndexerNamesVariant(U16(path)));
        StatusRecord record;
        CStatusStorage::ResetRecord(record);
        record.status = code;
        // Together with the odd code this looks like a build half done, which an indexer might be
        // tempted to wait for.
        record.progress = 50.0;
        ASSERT_TRUE(status.WriteRecordLocked(record));
        CIndexer indexer(U16(path));
        ASSERT_TRUE(PollUntilComplete(indexer));
        EXPECT_EQ(indexer.Source(), IndexSource::Scanned);
        const Sharing sharing = indexer.GetSharing();
        EXPECT_EQ(sharing.state, ShareState::Private);
        EXPECT_NE(sharing.reason.find("unknown code " + std::to_string(code)), std::string::npos) << sharing.reason;
        ExpectIndexEquals(indexer, want);
        // The record stays as found: it is not ours to repair.
        EXPECT_EQ(ReadStatus(status).status, code);
    }
}

// Another thread of this process holding the status mutex stands in for a
// stopped process: it holds it and does nothing until released.
class StatusMutexHolder {
public:
    // Returns only when the thread holds the mutex, so a test can rely on it being taken from the
    // next line on. The status object must outlive the holder, as the thread uses it by reference.
    explicit StatusMutexHolder(CStatusStorage& status)
        : released_(release_.get_future().share()), thread_([this, &status] {
              QETPlatform::NamedMutexLock lock(status.Mutex());
              held_.set_value();
              // The wait is bounded so that the thread ends even if nobody releases it, and 30 s
              // is well above the 10 s after which an opener gives up.
              released_.wait_for(std::chrono::seconds(30));
          }) {
        held_.get_future().wait();
    }
    ~StatusMutexHolder() { Release(); }
    void Release() {
        // Release can be called by the test and again by the destructor. The second call must stop
        // here, because setting a promise twice throws.
        if (!thread_.joinable()) return;
        release_.set_value();
        // The lock is dropped as the thread's function ends, so once the join returns the mutex is
        // free for the caller.
        thread_.join();
    }

private:
    // Members are initialised in the order of their declaration. The thread has to stay last,
    // since it uses both promises and the shared future as soon as it starts.
    std::promise<void> held_, release_;
    std::shared_future<void> released_;
    std::thread thread_;
};

TEST_F(CIndexerTest, AStatusMutexHeldWithoutEndNeverBlocksAnOpener) {
    const std::string path = CopyOf("mpeg1_cif");
    const PlainIndex want = ReferenceIndex(path);
    CStatusStorage status(U16(path), IndexerNamesVariant(U16(path)));
    {
        // Made before: its polls come back waiting, and it goes on once free.
        CIndexer indexer(U16(path));
        StatusMutexHolder holder(status);
        for (int poll = 0; poll < 5; ++poll) {
            // A held mutex is reported as a build to wait for; the call comes back instead of
            // blocking on the lock.
            ASSERT_EQ(indexer.AttachOrStart(), IndexLook::Building);
            EXPECT_EQ(indexer.GetSharing().state, ShareState::WaitingForBuilder);
        }
        holder.Release();
        EXPECT_EQ(indexer.AttachOrStart(), IndexLook::Building);  // claims and builds
        ASSERT_TRUE(PollUntilComplete(indexer));
        EXPECT_EQ(indexer.Source(), IndexSource::Scanned);
        EXPECT_EQ(indexer.GetSharing().state, ShareState::Shared);
        ExpectIndexEquals(indexer, want);
    }
    {
        // Made while it is held, and held past the stall limit: it waits that
        // long, then builds alone and says why.
        StatusMutexHolder holder(status);
        const auto start = std::chrono::steady_clock::now();
        CIndexer indexer(U16(path));
        EXPECT_EQ(indexer.AttachOrStart(), IndexLook::Building);
        EXPECT_EQ(indexer.GetSharing().state, ShareState::WaitingForBuilder);
        ASSERT_TRUE(PollUntilComplete(indexer));
        const auto waited = std::chrono::steady_clock::now() - start;
        // The lower bound shows that the indexer did not give up early; together with the upper
        // one it ties the change to a private build to the stall limit.
        EXPECT_GE(waited, NM2VIndexer::kBuilderStallLimit);
        EXPECT_LT(waited, NM2VIndexer::kBuilderStallLimit + std::chrono::seconds(10));  // a margin for a loaded machine
        EXPECT_EQ(indexer.Source(), IndexSource::Scanned);
        const Sharing sharing = indexer.GetSharing();
        EXPECT_EQ(sharing.state, ShareState::Private);
        EXPECT_NE(sharing.reason.find("has made no progress for 10 s"), std::string::npos) << sharing.reason;
        ExpectIndexEquals(indexer, want);
        // Once the holder lets go, the shared record serves the next opener.
        holder.Release();
        CIndexer next(U16(path));
        ASSERT_TRUE(PollUntilComplete(next));
        EXPECT_EQ(next.GetSharing().state, ShareState::Shared);
        ExpectIndexEquals(next, want);
    }
}

TEST_F(CIndexerTest, AScopeDirectoryOfAnotherUserBuildsPrivatelyAndSaysWhose) {
    // Only root can give a directory to another user, so elsewhere the test is skipped instead of
    // failing.
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    const std::string path = CopyOf("mpeg1_cif");
    const std::string scope = QETPlatform::UserScope::DirectoryPath();
    // Made before any indexer exists, with access for its owner alone, so that after the chown the
    // owner is what sets it apart.
    ASSERT_EQ(::mkdir(scope.c_str(), 0700), 0);
    ASSERT_EQ(::chown(scope.c_str(), 4242, 4242), 0);
    CIndexer indexer(U16(path));
    ASSERT_TRUE(PollUntilComplete(indexer));
    EXPECT_FALSE(indexer.IsShared());
    const Sharing sharing = indexer.GetSharing();
    EXPECT_EQ(sharing.state, ShareState::Private);
    EXPECT_NE(sharing.reason.find("owned by uid 4242"), std::string::npos) << sharing.reason;
    ExpectIndexEquals(indexer, ReferenceIndex(path));
}

TEST_F(CIndexerTest, ASharedIndexSaysSoAndNamesNoReason) {
    const std::string path = CopyOf("mpeg1_cif");
    CIndexer indexer(U16(path));
    ASSERT_TRUE(PollUntilComplete(indexer));
    const Sharing sharing = indexer.GetSharing();
    EXPECT_EQ(sharing.state, ShareState::Shared);
    // A reason belongs to the private state; the tests of private builds look for its text in the
    // same field.
    EXPECT_TRUE(sharing.reason.empty());
}

}  // namespace
}  // namespace NM2VIndexer

namespace NM2VIndexer {
namespace {

// Two files whose shared names meet (same base name, directories of one
// hash): the second is never given the first one's index.
TEST_F(CIndexerTest, AnotherFileUnderTheSameSharedNamesIsNotAttached) {
    const std::string base = qet_test::TempDir();
    std::string first, second;
    // Tries each pair of directory names once: i = 3 is compared with 0, 1 and 2. The break leaves
    // only the inner loop, and the filled second name then ends the outer one. Only names are
    // hashed here; the directories are created once a pair is found.
    for (int i = 0; second.empty() && i < 100000; ++i) {
        for (int j = 0; j < i; ++j) {
            const std::string a = base + "/d" + std::to_string(j) + "/", b = base + "/d" + std::to_string(i) + "/";
            if (NameHash(U16(a)) == NameHash(U16(b))) {
                first = a;
                second = b;
                break;
            }
        }
    }
    ASSERT_FALSE(second.empty()) << "no two directory names of one hash";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    // The two files get different streams, so an index taken from the wrong one would show in the
    // comparison.
    std::filesystem::copy_file(qet_test::TestStream("mpeg2_ntsc"), first + "clip.m2v");
    std::filesystem::copy_file(qet_test::TestStream("mpeg2_pal_open"), second + "clip.m2v");

    // Stays alive to the end of the test, so its index is still published under the common names
    // when the other file is opened.
    CIndexer one(U16(first + "clip.m2v"));
    ASSERT_TRUE(PollUntilComplete(one));
    ASSERT_EQ(one.Source(), IndexSource::Scanned);
    CIndexer other(U16(second + "clip.m2v"));
    ASSERT_TRUE(PollUntilComplete(other));
    EXPECT_EQ(other.Source(), IndexSource::Scanned) << "took the index of another file";
    const PlainIndex want = ReferenceIndex(second + "clip.m2v");
    ExpectIndexEquals(other, want);
}

}  // namespace
}  // namespace NM2VIndexer
