/*
 * Follows an index from one holder to another. PublishIndex puts the seek, pts and offset tables
 * into shared sections and writes a complete record with their counts; another holder reads that
 * record and passes it to AttachIndex, which fills its own tables from the sections. The
 * HeldTableStorages object keeps the table sections alive, so a publisher has to hold on to it for
 * as long as others may attach. When the tables can't be had, AttachIndex fails and the file
 * becomes claimable again.
 */
#include <cstring>

#include "StorageTestSupport.h"
#include "storage/IndexPublication.h"

namespace {

using namespace QETIndex;
using namespace QETStorage;
using qet_storage_test::ScopedShmRoot;

class IndexPublicationTest : public ScopedShmRoot {};

constexpr char16_t kPath[] = u"/media/v/clip.m2v";

struct Index {
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
};

// Entry i gets offset 1000 + 4096 * i and pts 40 + 480 * i, so entry 499 has 2044904 and 239560.
// The checks are EXPECT because the ASSERT macros return without a value and don't compile in a
// function that returns one.
Index MakeIndex(std::uint32_t entries) {
    Index ix;
    for (std::uint32_t i = 0; i < entries; ++i) {
        EXPECT_EQ(ix.offsets.Append(1000 + 4096ll * i), ErrorCode::None);
        EXPECT_EQ(ix.pts.Append(40.0 + 480.0 * i), ErrorCode::None);
    }
    for (std::uint32_t j = 0; j < entries; ++j) EXPECT_EQ(ix.seek.Append(j), ErrorCode::None);
    return ix;
}

TEST_F(IndexPublicationTest, AttachReadsWhatWasPublished) {
    const Index ix = MakeIndex(500);
    CStatusStorage publisherStatus(kPath);
    HeldTableStorages publisherHeld;
    ASSERT_TRUE(PublishIndex(publisherStatus, kPath, 240000.0, ix.seek, ix.pts, ix.offsets, publisherHeld));

    CStatusStorage status(kPath);
    StatusRecord r;
    bool claim = true;
    // Asking for the build is how a holder learns that there is nothing to build: the claim is
    // refused and r receives the complete record that AttachIndex needs.
    ASSERT_TRUE(status.CheckAndClaim(&claim, &r));
    EXPECT_FALSE(claim);
    ASSERT_EQ(r.status, StatusComplete);
    EXPECT_EQ(r.progress, 100.0);
    EXPECT_EQ(r.seekCount, 500);
    EXPECT_EQ(r.ptsCount, 500);
    EXPECT_EQ(r.offsetCount, 500);
    EXPECT_EQ(std::u16string(r.ptsName), kPath);

    Index back = MakeIndex(3);  // replaced whole
    double duration = 0;
    HeldTableStorages held;
    ASSERT_TRUE(AttachIndex(status, kPath, r, back.seek, back.pts, back.offsets, &duration, held));
    EXPECT_EQ(duration, 240000.0);
    EXPECT_TRUE(back.seek == ix.seek);
    EXPECT_TRUE(back.pts == ix.pts);
    EXPECT_TRUE(back.offsets == ix.offsets);
    // State 1 shows that the table was attached to, not created anew, which works because
    // publisherHeld is still in scope.
    EXPECT_EQ(held.seek->OpenState(), 1);
}

// Zero entries is a valid index, not a missing one. The two old entries in back and the duration
// of -1 make sure that AttachIndex overwrites its outputs here too.
TEST_F(IndexPublicationTest, CompleteRecordWithZeroCountsAttachesToEmptyTables) {
    const Index empty;
    CStatusStorage status(kPath);
    HeldTableStorages held;
    ASSERT_TRUE(PublishIndex(status, kPath, 0.0, empty.seek, empty.pts, empty.offsets, held));
    StatusRecord r;
    ASSERT_TRUE(status.ReadRecord(r));
    ASSERT_EQ(r.status, StatusComplete);
    CStatusStorage other(kPath);
    Index back = MakeIndex(2);
    double duration = -1;
    HeldTableStorages mine;
    EXPECT_TRUE(AttachIndex(other, kPath, r, back.seek, back.pts, back.offsets, &duration, mine));
    EXPECT_EQ(back.seek.Length(), 0u);
    EXPECT_EQ(back.pts.Length(), 0u);
    EXPECT_EQ(back.offsets.Length(), 0u);
    EXPECT_EQ(duration, 0.0);
}

TEST_F(IndexPublicationTest, TablesLostWithTheirPublisherAreNotAnIndex) {
    const Index ix = MakeIndex(50);
    // Opened before the publisher, or the record would vanish together with the tables and there
    // would be no complete record left to test.
    CStatusStorage waiter(kPath);  // keeps the record alive
    {
        CStatusStorage publisher(kPath);
        HeldTableStorages held;
        ASSERT_TRUE(PublishIndex(publisher, kPath, 1000.0, ix.seek, ix.pts, ix.offsets, held));
    }  // the publisher and its tables are gone
    StatusRecord r;
    ASSERT_TRUE(waiter.ReadRecord(r));
    ASSERT_EQ(r.status, StatusComplete);
    Index back;
    double duration = 0;
    HeldTableStorages held;
    EXPECT_FALSE(AttachIndex(waiter, kPath, r, back.seek, back.pts, back.offsets, &duration, held));
    // So that somebody builds it again.
    bool claim = true;
    // A complete record normally refuses claims, so this grant shows that the failed attach also
    // changed the shared record.
    ASSERT_TRUE(waiter.CheckAndClaim(&claim, &r));
    EXPECT_TRUE(claim);
}

TEST_F(IndexPublicationTest, RecordWithImpossibleCountsIsAbandoned) {
    CStatusStorage status(kPath);
    // A negative count and 2^40 entries. The second round writes a complete record over the one
    // abandoned in the first.
    for (std::int64_t bad : {-1ll, 1ll << 40}) {
        StatusRecord r;
        CStatusStorage::ResetRecord(r);
        r.status = StatusComplete;
        r.seekCount = bad;
        ASSERT_TRUE(status.WriteRecordLocked(r));
        Index back;
        double duration = 0;
        HeldTableStorages held;
        EXPECT_FALSE(AttachIndex(status, kPath, r, back.seek, back.pts, back.offsets, &duration, held));
        // Read back into a separate record, because r is the caller's copy and would not prove
        // that the shared one changed.
        StatusRecord now;
        ASSERT_TRUE(status.ReadRecord(now));
        EXPECT_EQ(now.status, StatusAbandoned) << bad;
    }
}

TEST_F(IndexPublicationTest, RepublishingReplacesTheHeldTables) {
    CStatusStorage status(kPath);
    HeldTableStorages held;
    const Index first = MakeIndex(10);
    const Index second = MakeIndex(12);
    ASSERT_TRUE(PublishIndex(status, kPath, 1.0, first.seek, first.pts, first.offsets, held));
    // The count is part of a section's name, so 12 entries live in other sections than 10 did, and
    // held has to move to the new ones.
    ASSERT_TRUE(PublishIndex(status, kPath, 2.0, second.seek, second.pts, second.offsets, held));
    EXPECT_EQ(held.pts->ElementCount(), 12);
    StatusRecord r;
    ASSERT_TRUE(status.ReadRecord(r));
    EXPECT_EQ(r.duration, 2.0);
    EXPECT_EQ(r.ptsCount, 12);
}

}  // namespace
