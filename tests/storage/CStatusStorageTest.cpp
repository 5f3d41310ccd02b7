/*
 * Checks the status record that all holders of one media file share: its byte layout, and the
 * claim that decides which holder builds the index. Storages made for the same path open the same
 * section, so what one object writes another reads; OpenState tells whether the section was
 * created (2), attached to (1) or unusable (0). A builder goes through CheckAndClaim and
 * SetProgress, and ends with a complete record or MarkAbandoned. The claim flag is request and
 * answer in one: true asks for the build, and after a successful call it says whether the build
 * was granted.
 */
#include <sys/stat.h>

#include <barrier>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "StorageTestSupport.h"
#include "storage/CStatusStorage.h"

namespace {

using namespace QETIndex;
using namespace QETStorage;
using qet_storage_test::ScopedShmRoot;

// The tests reuse one path and still expect the first opening to create the section, so they rely
// on the base class to start each of them without objects from an earlier test.
class CStatusStorageTest : public ScopedShmRoot {};

constexpr char16_t kPath[] = u"/media/v/clip.m2v";

// Copies the bytes out instead of casting the pointer, so any offset works whatever its alignment.
// There is no bounds check: the offset plus the size of V must lie within the view.
template <class V>
V At(const unsigned char* p, std::size_t offset) {
    V v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

TEST_F(CStatusStorageTest, SectionIs6264BytesAndNewRecordIsAllZero) {
    CStatusStorage s(kPath);
    ASSERT_EQ(s.OpenState(), 2);
    // The element count is 6256; with the 8 header bytes in front the section has 6264. The name
    // carries the element count in hex, 0x1870 = 6256, not the section size.
    EXPECT_EQ(s.ElementCount(), 6256);
    EXPECT_NE(s.SectionName().find(u"qet_storage3_clip_"), std::u16string::npos);
    EXPECT_NE(s.SectionName().find(u"_001870_"), std::u16string::npos);
    const unsigned char* v = s.View();
    for (int i = 0; i < 6264; ++i) ASSERT_EQ(v[i], 0) << i;
    StatusRecord r;
    // Filled with 0xEE so that the zeros checked below must come from ReadRecord and not from the
    // buffer itself.
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_TRUE(s.ReadRecord(r));
    EXPECT_EQ(r.status, StatusEmpty);
    EXPECT_EQ(r.progress, 0.0);
    EXPECT_EQ(r.seekNameCapacity, 0);
}

TEST_F(CStatusStorageTest, RecordBytesMatchTheSharedLayout) {
    CStatusStorage s(kPath);
    StatusRecord r;
    // ResetRecord leaves the padding bytes alone, so they are cleared here before the record is
    // written out.
    std::memset(&r, 0, sizeof r);
    CStatusStorage::ResetRecord(r);
    r.status = StatusComplete;
    r.progress = 100.0;
    r.duration = 1234.5;
    r.seekCount = 3;
    r.ptsCount = 0x11223344;
    r.offsetCount = 7;
    CStatusStorage::SetRecordPath(r, u"/m/\u00e9.m2v");
    ASSERT_TRUE(s.WriteRecordLocked(r));

    const unsigned char* rec = s.View() + 8;
    const unsigned char head[8] = {};
    EXPECT_EQ(std::memcmp(s.View(), head, 8), 0);  // the header word stays zero
    EXPECT_EQ(At<std::int32_t>(rec, 0), 1);
    EXPECT_EQ(At<double>(rec, 8), 100.0);
    EXPECT_EQ(At<double>(rec, 16), 1234.5);
    // Each descriptor is a 64-bit count, a 64-bit name capacity and 1024 UTF-16 units: 8 + 8 +
    // 2048 = 2064 bytes, hence 24, 2088 and 4152. Other processes read the same bytes, so moving a
    // field breaks them.
    const std::size_t descriptors[] = {24, 2088, 4152};
    const std::int64_t counts[] = {3, 0x11223344, 7};
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(At<std::int64_t>(rec, descriptors[d]), counts[d]);
        EXPECT_EQ(At<std::int64_t>(rec, descriptors[d] + 8), 1024);
        EXPECT_EQ(At<char16_t>(rec, descriptors[d] + 16), u'/');
        // In the path set above the accented letter is unit 3 and the terminator unit 8, two bytes
        // each. A name stored as single bytes would fail here.
        EXPECT_EQ(At<char16_t>(rec, descriptors[d] + 16 + 2 * 3), u'\u00e9');
        EXPECT_EQ(At<char16_t>(rec, descriptors[d] + 16 + 2 * 8), u'\0');
    }
    EXPECT_EQ(rec[0], 1);  // little-endian status
    EXPECT_EQ(rec[1], 0);
}

// Starting from 0x5A in each byte shows that ResetRecord really writes its fields; memcmp then
// compares the whole structure, padding included.
TEST_F(CStatusStorageTest, ResetRecordLeavesOnlyTheNameCapacities) {
    StatusRecord r;
    std::memset(&r, 0x5A, sizeof r);
    CStatusStorage::ResetRecord(r);
    StatusRecord expected;
    std::memset(&expected, 0, sizeof expected);
    std::memset(expected.padding, 0x5A, sizeof expected.padding);  // left as it was
    expected.seekNameCapacity = expected.ptsNameCapacity = expected.offsetNameCapacity = 1024;
    EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

TEST_F(CStatusStorageTest, LongPathsAreCutAndStayTerminated) {
    StatusRecord r;
    CStatusStorage::ResetRecord(r);
    const std::u16string longPath(3000, u'x');
    CStatusStorage::SetRecordPath(r, longPath);
    // The buffer has 1024 units, so 1023 characters of the 3000 fit and the last unit holds the
    // terminator.
    EXPECT_EQ(r.seekName[1022], u'x');
    EXPECT_EQ(r.seekName[1023], u'\0');
    EXPECT_EQ(r.offsetName[1023], u'\0');
}

TEST_F(CStatusStorageTest, OnlyTheFirstClaimIsGranted) {
    CStatusStorage a(kPath);
    CStatusStorage b(kPath);
    StatusRecord r;
    bool claim = true;
    ASSERT_TRUE(a.CheckAndClaim(&claim, &r));
    EXPECT_TRUE(claim);
    EXPECT_EQ(r.status, StatusIndexing);
    EXPECT_EQ(r.progress, 0.0);
    claim = true;
    // The call succeeds although the claim is refused: the return value tells that the record was
    // read, the flag tells who builds.
    ASSERT_TRUE(b.CheckAndClaim(&claim, &r));
    EXPECT_FALSE(claim);
    EXPECT_EQ(r.status, StatusIndexing);
    // Without a claim wanted nothing is written.
    CStatusStorage c(u"/media/v/other.m2v");
    ASSERT_TRUE(c.CheckAndClaim(nullptr, &r));
    EXPECT_EQ(r.status, StatusEmpty);
    // A false flag asks for nothing, like the null pointer above. That the record still reads
    // empty also proves that the previous call left it unclaimed.
    claim = false;
    ASSERT_TRUE(c.CheckAndClaim(&claim, &r));
    EXPECT_EQ(r.status, StatusEmpty);
}

TEST_F(CStatusStorageTest, NoRecordBufferFailsAndLeavesTheFlag) {
    CStatusStorage a(kPath);
    bool claim = true;
    // The failure comes before anything is claimed: the flag keeps its request and the shared
    // record stays empty, so a later caller can still get the build.
    EXPECT_FALSE(a.CheckAndClaim(&claim, nullptr));
    EXPECT_TRUE(claim);
    StatusRecord r;
    ASSERT_TRUE(a.ReadRecord(r));
    EXPECT_EQ(r.status, StatusEmpty);
}

TEST_F(CStatusStorageTest, ThreadsClaimingAtOnceGetExactlyOneGrant) {
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<CStatusStorage>> storages;
    // All storages are opened before the threads start, so that the race is between the claims and
    // not between the openings.
    for (int i = 0; i < kThreads; ++i) storages.push_back(std::make_unique<CStatusStorage>(kPath));
    std::barrier start(kThreads);
    // One int for each thread, written by that thread alone and read after the joins, needs no
    // lock. A vector<bool> would pack neighbours into shared words and race.
    std::vector<int> granted(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            StatusRecord r;
            bool claim = true;
            start.arrive_and_wait();
            if (storages[i]->CheckAndClaim(&claim, &r) && claim) granted[i] = 1;
        });
    }
    for (auto& t : threads) t.join();
    int total = 0;
    for (int g : granted) total += g;
    EXPECT_EQ(total, 1);
}

TEST_F(CStatusStorageTest, SetProgressOnACompleteRecordChangesOnlyProgress) {
    CStatusStorage s(kPath);
    StatusRecord r;
    std::memset(&r, 0, sizeof r);
    CStatusStorage::ResetRecord(r);
    r.status = StatusComplete;
    r.progress = 100.0;
    r.duration = 5000.0;
    r.seekCount = 11;
    r.ptsCount = 9;
    r.offsetCount = 9;
    CStatusStorage::SetRecordPath(r, u"/media/v/clip.m2v");
    ASSERT_TRUE(s.WriteRecordLocked(r));
    std::vector<unsigned char> before(s.View(), s.View() + 6264);
    ASSERT_TRUE(s.SetProgress(42.25));
    std::vector<unsigned char> after(s.View(), s.View() + 6264);
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Header 8 plus field offset 8 gives section bytes 16 to 23, the one double that
        // SetProgress may change. It also works on a record this storage has not claimed, and
        // leaves the complete status standing.
        if (i >= 8 + 8 && i < 8 + 16) continue;  // the progress field
        ASSERT_EQ(before[i], after[i]) << "byte " << i;
    }
    StatusRecord back;
    ASSERT_TRUE(s.ReadRecord(back));
    EXPECT_EQ(back.progress, 42.25);
    EXPECT_EQ(back.status, StatusComplete);
    EXPECT_EQ(back.duration, 5000.0);
}

TEST_F(CStatusStorageTest, AbandonThenReclaim) {
    CStatusStorage builder(kPath);
    CStatusStorage other(kPath);
    StatusRecord r;
    bool claim = true;
    ASSERT_TRUE(builder.CheckAndClaim(&claim, &r));
    ASSERT_TRUE(claim);
    ASSERT_TRUE(builder.SetProgress(37.0));
    ASSERT_TRUE(builder.MarkAbandoned());
    // Abandoning clears the progress of 37 as well, so no other holder sees progress of a build
    // that has stopped.
    ASSERT_TRUE(other.ReadRecord(r));
    EXPECT_EQ(r.status, StatusAbandoned);
    EXPECT_EQ(r.progress, 0.0);
    EXPECT_EQ(r.duration, 0.0);
    EXPECT_EQ(r.seekCount, 0);
    claim = true;
    ASSERT_TRUE(other.CheckAndClaim(&claim, &r));
    EXPECT_TRUE(claim);
    EXPECT_EQ(r.status, StatusIndexing);
    EXPECT_EQ(r.progress, 0.0);
    claim = true;
    // Having built before gives no right to the file: the claim now belongs to the other storage,
    // and the first builder is refused like anyone else.
    ASSERT_TRUE(builder.CheckAndClaim(&claim, &r));
    EXPECT_FALSE(claim);
}

TEST_F(CStatusStorageTest, CompleteRecordIsNeverClaimed) {
    CStatusStorage s(kPath);
    StatusRecord r;
    CStatusStorage::ResetRecord(r);
    r.status = StatusComplete;
    ASSERT_TRUE(s.WriteRecordLocked(r));
    bool claim = true;
    ASSERT_TRUE(s.CheckAndClaim(&claim, &r));
    EXPECT_FALSE(claim);
    EXPECT_EQ(r.status, StatusComplete);
}

TEST_F(CStatusStorageTest, StatusCodesOutsideTheRangeAreReadSafelyAndNotClaimed) {
    CStatusStorage s(kPath);
    // Codes just above and below the known ones and the largest 32-bit value. Each comes back
    // unchanged and blocks the claim, and the negative seek count does not make the call fail.
    for (std::int32_t code : {4, -1, 0x7FFFFFFF}) {
        StatusRecord r;
        CStatusStorage::ResetRecord(r);
        r.status = code;
        r.seekCount = -5;
        ASSERT_TRUE(s.WriteRecordLocked(r));
        bool claim = true;
        ASSERT_TRUE(s.CheckAndClaim(&claim, &r));
        EXPECT_FALSE(claim);
        EXPECT_EQ(r.status, code);
    }
}

TEST_F(CStatusStorageTest, IndexingRecordWithoutALiveBuilderCountsAsAbandoned) {
    // A record saying "indexing" that no builder holds, as a builder that died
    // leaves it while other holders keep the section alive.
    CStatusStorage waiter(kPath);
    StatusRecord r;
    CStatusStorage::ResetRecord(r);
    r.status = StatusIndexing;
    r.progress = 60.0;
    // Writing the record by hand sets the status without taking a claim, so no live builder stands
    // behind it. Even the call that wants no claim then reports it as abandoned, with the progress
    // of 60 dropped.
    ASSERT_TRUE(waiter.WriteRecordLocked(r));
    ASSERT_TRUE(waiter.CheckAndClaim(nullptr, &r));
    EXPECT_EQ(r.status, StatusAbandoned);
    EXPECT_EQ(r.progress, 0.0);
    bool claim = true;
    ASSERT_TRUE(waiter.CheckAndClaim(&claim, &r));
    EXPECT_TRUE(claim);
    EXPECT_TRUE(waiter.HoldsClaim());
}

TEST_F(CStatusStorageTest, BuilderMarkerGoesWithTheBuilder) {
    auto builder = std::make_unique<CStatusStorage>(kPath);
    // The waiter must exist before the builder goes: it keeps the section, and with it the
    // indexing record, alive.
    CStatusStorage waiter(kPath);
    StatusRecord r;
    bool claim = true;
    ASSERT_TRUE(builder->CheckAndClaim(&claim, &r) && claim);
    claim = true;
    ASSERT_TRUE(waiter.CheckAndClaim(&claim, &r));
    EXPECT_FALSE(claim);  // the builder is alive
    builder.reset();      // gone without MarkAbandoned
    claim = true;
    ASSERT_TRUE(waiter.CheckAndClaim(&claim, &r));
    EXPECT_TRUE(claim);
}

TEST_F(CStatusStorageTest, UnusableStorageFailsEveryRecordOperation) {
    // The directory must be in place before the storage is made. The chmod sets the mode exactly,
    // since mkdir's mode is filtered by the umask; with group access allowed, the storage opens in
    // state 0.
    ASSERT_EQ(::mkdir(ScopeDir().c_str(), 0700), 0);
    ::chmod(ScopeDir().c_str(), 0750);
    CStatusStorage s(kPath);
    ASSERT_EQ(s.OpenState(), 0);
    StatusRecord r;
    CStatusStorage::ResetRecord(r);
    bool claim = true;
    EXPECT_FALSE(s.ReadRecord(r));
    EXPECT_FALSE(s.WriteRecord(r));
    EXPECT_FALSE(s.CheckAndClaim(&claim, &r));
    // Unlike the call without a record buffer, this failure clears the flag, so a caller looking
    // at the flag alone does not start building.
    EXPECT_FALSE(claim);
    EXPECT_FALSE(s.MarkAbandoned());
    EXPECT_FALSE(s.SetProgress(1.0));
}

}  // namespace
