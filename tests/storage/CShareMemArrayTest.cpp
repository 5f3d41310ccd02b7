/*
 * Exercises the shared memory arrays that carry index tables between storage objects. A section is
 * found by path, id and element count: the first object to open it reports state 2, a later one
 * attaches and reports 1, and an unusable array reports 0. The tests write tables through one
 * object, read them back through it or another, and look at the raw bytes for the layout. They
 * also set bad counts and indexes, which must never lead outside the section.
 */
#include <sys/stat.h>

#include <cstring>
#include <initializer_list>

#include "StorageTestSupport.h"
#include "storage/CShareMemArray.h"
#include "storage/IndexStorages.h"

namespace {

using namespace QETIndex;
using namespace QETStorage;
using qet_storage_test::ScopedShmRoot;

// Tests reuse the same path, id and count and still expect state 2, for example the seek array of
// 4 elements, so each must start without sections left by another.
class CShareMemArrayTest : public ScopedShmRoot {};

constexpr char16_t kPath[] = u"/media/v/clip.m2v";

// Callers name T explicitly, since plain literals such as 1 would deduce int. Each value is
// computed from its index, so rounding does not build up over long tables.
template <class T>
IndexTable<T> MakeTable(std::uint32_t n, T first, T step) {
    IndexTable<T> t;
    for (std::uint32_t i = 0; i < n; ++i) EXPECT_EQ(t.Append(first + step * static_cast<T>(i)), ErrorCode::None);
    return t;
}

TEST_F(CShareMemArrayTest, CountZeroIsAnEightByteSectionThatCopiesEmptyTables) {
    CSeekStorage s(kPath, 0);
    ASSERT_EQ(s.OpenState(), 2);
    SeekTable empty;
    EXPECT_TRUE(s.WriteTableLocked(empty));
    EXPECT_EQ(s.GetStoredCount(), 0);
    // Starts with three elements to show that reading replaces the contents and does not append.
    SeekTable back = MakeTable<std::int64_t>(3, 1, 1);
    EXPECT_TRUE(s.ReadTableLocked(back));
    EXPECT_EQ(back.Length(), 0u);
    std::int64_t v;
    EXPECT_FALSE(s.GetAt(0, &v));
}

// A new section is zeroed, so its stored count is 0 and the read gives an empty table, not 100
// zeros.
TEST_F(CShareMemArrayTest, FreshSectionReadsAsEmpty) {
    CPTSStorage s(kPath, 100);
    ASSERT_EQ(s.OpenState(), 2);
    PtsTable back = MakeTable<double>(3, 1.0, 1.0);
    EXPECT_TRUE(s.ReadTableLocked(back));
    EXPECT_EQ(back.Length(), 0u);
}

TEST_F(CShareMemArrayTest, SecondObjectAttachesAndSeesTheTable) {
    const PtsTable table = MakeTable<double>(20000, 40.0, 33.366);
    CPTSStorage writer(kPath, table.Length());
    ASSERT_EQ(writer.OpenState(), 2);
    ASSERT_TRUE(writer.WriteTableLocked(table));
    CPTSStorage reader(kPath, table.Length());
    ASSERT_EQ(reader.OpenState(), 1);
    PtsTable back;
    ASSERT_TRUE(reader.ReadTableLocked(back));
    EXPECT_TRUE(back == table);
    double v = 0;
    // Writing through the reader and reading through the writer shows that both map the same
    // memory and neither holds a private copy.
    ASSERT_TRUE(reader.SetAt(7, -1.5));
    ASSERT_TRUE(writer.GetAt(7, &v));
    EXPECT_EQ(v, -1.5);
}

TEST_F(CShareMemArrayTest, CountOrIdOrPathGiveSeparateSections) {
    CSeekStorage base(kPath, 10);
    // If another storage shared this section, its element 0 would read 99 below and not 0.
    ASSERT_TRUE(base.SetAt(0, 99));
    COffsetStorage otherId(kPath, 10);  // id 5 instead of 1
    CSeekStorage otherCount(kPath, 11);
    CSeekStorage otherPath(u"/media/v/clip2.m2v", 10);
    // The list type is spelled out because the three addresses have different types and only meet
    // in the base class.
    for (ShareMemSection* s : std::initializer_list<ShareMemSection*>{&otherId, &otherCount, &otherPath}) {
        EXPECT_EQ(s->OpenState(), 2);
        EXPECT_NE(s->SectionName(), base.SectionName());
    }
    std::int64_t v = -1;
    ASSERT_TRUE(otherId.GetAt(0, &v));
    EXPECT_EQ(v, 0);
    ASSERT_TRUE(otherCount.GetAt(0, &v));
    EXPECT_EQ(v, 0);
}

// Element i starts at byte 8 + 8 * i, so the elements checked below lie at 8, 16 and 24.
TEST_F(CShareMemArrayTest, LayoutIsHeaderThenLittleEndianElements) {
    COffsetStorage s(kPath, 3);
    OffsetTable t;
    EXPECT_EQ(t.Append(0x0102030405060708ll), ErrorCode::None);
    EXPECT_EQ(t.Append(-2), ErrorCode::None);
    ASSERT_TRUE(s.WriteTableLocked(t));
    const unsigned char* v = s.View();
    // Stored count: the array's element count (3), not the table's (2).
    const unsigned char header[8] = {3, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(v, header, 8), 0);
    const unsigned char e0[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(v + 8, e0, 8), 0);
    const unsigned char e1[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(v + 16, e1, 8), 0);
    const unsigned char zero[8] = {};
    EXPECT_EQ(std::memcmp(v + 24, zero, 8), 0);  // element 2 keeps what it held

    CPTSStorage pts(kPath, 1);
    PtsTable p;
    EXPECT_EQ(p.Append(1.0), ErrorCode::None);
    ASSERT_TRUE(pts.WriteTableLocked(p));
    // 1.0 has the bits 0x3FF0000000000000, so only the last two bytes are not zero.
    const unsigned char one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(std::memcmp(pts.View() + 8, one, 8), 0);
}

// Writing ten values into four places succeeds and keeps the first four, 100 to 103; the caller
// gets no sign of the cut.
TEST_F(CShareMemArrayTest, LongerTableIsCutToTheElementCount) {
    CSeekStorage s(kPath, 4);
    ASSERT_TRUE(s.WriteTableLocked(MakeTable<std::int64_t>(10, 100, 1)));
    SeekTable back;
    ASSERT_TRUE(s.ReadTableLocked(back));
    EXPECT_TRUE(back == MakeTable<std::int64_t>(4, 100, 1));
}

TEST_F(CShareMemArrayTest, StoredCountBeyondTheSectionNeverReadsPastIt) {
    CSeekStorage s(kPath, 16);
    ASSERT_TRUE(s.WriteTableLocked(MakeTable<std::int64_t>(16, 5, 5)));
    // The stored count lives in shared memory and may hold any value, so a read limits it to the
    // 16 elements of the array. That has to happen before a byte size is computed, as eight times
    // the largest value overflows.
    for (std::int64_t stored : {17ll, 1ll << 40, 0x7FFFFFFFFFFFFFFFll}) {
        s.SetStoredCount(stored);
        SeekTable back;
        ASSERT_TRUE(s.ReadTableLocked(back)) << stored;
        EXPECT_TRUE(back == MakeTable<std::int64_t>(16, 5, 5)) << stored;
    }
    // A negative count reads as an empty table and is not reported as a failure.
    s.SetStoredCount(-7);
    SeekTable back = MakeTable<std::int64_t>(2, 1, 1);
    EXPECT_TRUE(s.ReadTableLocked(back));
    EXPECT_EQ(back.Length(), 0u);
}

// Valid indexes are 0 to 3. A refused access affects only that call, and the section stays open.
TEST_F(CShareMemArrayTest, ElementAccessOutsideTheSectionFails) {
    CSeekStorage s(kPath, 4);
    std::int64_t v = 0;
    EXPECT_TRUE(s.SetAt(3, 1));
    EXPECT_FALSE(s.SetAt(4, 1));
    EXPECT_FALSE(s.SetAt(-1, 1));
    EXPECT_FALSE(s.GetAt(4, &v));
    EXPECT_FALSE(s.GetAt(-1, &v));
    EXPECT_EQ(s.OpenState(), 2);
}

// The constructor does not throw for a bad count; it leaves the object in state 0, where the
// operations below return false and the stored count reads -1. 0x100000000 is one more than a
// 32-bit length can hold.
TEST_F(CShareMemArrayTest, UnusableArrayFailsEverything) {
    struct Case {
        const char* what;
        std::int64_t count;
    };
    for (const Case& c : {Case{"negative count", -1}, Case{"count beyond a table", 0x100000000ll},
                          Case{"absurd count", 0x7FFFFFFFFFFFFFFFll}}) {
        SCOPED_TRACE(c.what);
        CSeekStorage s(kPath, c.count);
        EXPECT_EQ(s.OpenState(), 0);
        std::int64_t v = 0;
        SeekTable t = MakeTable<std::int64_t>(2, 1, 1);
        EXPECT_FALSE(s.GetAt(0, &v));
        EXPECT_FALSE(s.SetAt(0, 1));
        EXPECT_EQ(s.GetStoredCount(), -1);
        EXPECT_FALSE(s.WriteTableLocked(t));
        EXPECT_FALSE(s.ReadTableLocked(t));
    }
}

TEST_F(CShareMemArrayTest, UnusableWhenTheScopeIsRefused) {
    // The directory must exist with these permissions before the storage is constructed, because
    // that is when the scope is refused. The chmod after it is needed since the umask can remove
    // bits from the mode given to mkdir.
    ASSERT_EQ(::mkdir(ScopeDir().c_str(), 0777), 0);
    ::chmod(ScopeDir().c_str(), 0777);
    CSeekStorage s(kPath, 4);
    EXPECT_EQ(s.OpenState(), 0);
    EXPECT_EQ(s.GetStoredCount(), -1);
    SeekTable t;
    EXPECT_FALSE(s.ReadTableLocked(t));
}

}  // namespace
