/*
 * Runs the index tables through their public calls and checks the error code, the length and the
 * contents after each step. One typed test takes five table types through the same sequence of
 * append, set, read, copy and clear. The others use a single table type each: one for contiguous
 * storage, two for running out of room, by element count and by memory. A refused call must leave
 * the table as it was.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "index/IndexTable.h"

namespace QETIndex {
namespace {

template <class Table>
class IndexTables : public ::testing::Test {};
using AllTables = ::testing::Types<OffsetTable, PtsTable, TemporalReferenceTable, GroupLengthTable, SeekTable>;
TYPED_TEST_SUITE(IndexTables, AllTables);

// The values stay below 100, so the same numbers fit any arithmetic element type.
TYPED_TEST(IndexTables, AppendAccessRemoveCopy) {
    using T = typename TypeParam::value_type;
    TypeParam table;
    EXPECT_EQ(table.Length(), 0u);
    T out{};
    EXPECT_EQ(table.Get(0, &out), ErrorCode::IndexOutOfRange);

    // Starts at 99 so that the 0 expected next must have been written by Append.
    std::uint32_t index = 99;
    ASSERT_EQ(table.Append(T(7), &index), ErrorCode::None);
    EXPECT_EQ(index, 0u);
    ASSERT_EQ(table.AppendZero(&index), ErrorCode::None);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(table.Set(1, T(5)), ErrorCode::None);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(table.Append(T(i % 100)), ErrorCode::None);
    EXPECT_EQ(table.Length(), 1002u);

    ASSERT_EQ(table.Get(1, &out), ErrorCode::None);
    EXPECT_EQ(out, T(5));
    EXPECT_EQ(table.Get(1, nullptr), ErrorCode::InvalidArgument);
    // Access at i = length is refused, for reading and writing.
    EXPECT_EQ(table.Get(table.Length(), &out), ErrorCode::IndexOutOfRange);
    EXPECT_EQ(table.Set(table.Length(), T(1)), ErrorCode::IndexOutOfRange);
    // The refused Get above must not have touched its output.
    EXPECT_EQ(out, T(5));

    TypeParam copy;
    // The copy starts with an element of its own: CopyFrom has to replace it, giving 1002 elements
    // and not 1003.
    ASSERT_EQ(copy.Append(T(3)), ErrorCode::None);
    ASSERT_EQ(copy.CopyFrom(table), ErrorCode::None);
    EXPECT_TRUE(copy == table);
    EXPECT_EQ(copy.Length(), 1002u);

    table.RemoveAll();
    EXPECT_EQ(table.Length(), 0u);
    EXPECT_EQ(table.Get(0, &out), ErrorCode::IndexOutOfRange);
    // Clearing the source leaves the copy whole, so the two share no storage.
    EXPECT_EQ(copy.Length(), 1002u);
}

TEST(IndexTable, Contiguous) {
    PtsTable t;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(t.Append(i * 0.5), ErrorCode::None);
    for (std::uint32_t i = 0; i < t.Length(); ++i) EXPECT_EQ(t.Data() + i, &t[i]);
}

TEST(IndexTable, MoreThan32BitsOfElementsIsOutOfMemory) {
    GroupLengthTable t;
    ASSERT_EQ(t.Append(1), ErrorCode::None);
    // Refused before any element is read.
    const std::vector<std::uint64_t> one(1, 1);
    const std::uint64_t* volatile source = one.data();
    // One element plus 4294967295 more makes 2^32, one past what a 32-bit length can hold. The
    // source has a single element, so reading it before the check would run past its end.
    EXPECT_EQ(t.AppendRange(source, std::numeric_limits<std::uint32_t>::max()), ErrorCode::Memory);
    EXPECT_EQ(t.Length(), 1u);
}

#if defined(__SANITIZE_ADDRESS__)
#define QET_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test of __has_feature is nested because a preprocessor without it could not parse the call
// within the same condition.
#define QET_UNDER_ASAN 1
#endif
#endif

// With 8-byte elements, 512 MiB holds at most 67108864 of them, so memory runs out long before the
// 32-bit count. Each element stores its own index, hence the last must read n - 1. The child exits
// with 0 for success, 1 for a wrong code or a damaged table, and 3 if the limit could not be set.
TEST(IndexTable, GrowthFailureIsOutOfMemory) {
#if defined(QET_UNDER_ASAN)
    GTEST_SKIP() << "the address space limit does not apply under AddressSanitizer";
#else
    // In a child process whose address space is capped, appends run until one
    // cannot grow; it must fail cleanly and leave the table as it was.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = 512ull << 20;
            if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
            OffsetTable t;
            ErrorCode code = ErrorCode::None;
            while ((code = t.Append(std::int64_t(t.Length()))) == ErrorCode::None) {
            }
            const std::uint32_t n = t.Length();
            std::int64_t last = -1;
            const bool intact = n > 0 && t.Get(n - 1, &last) == ErrorCode::None && last == std::int64_t(n - 1);
            std::_Exit(code == ErrorCode::Memory && intact ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace QETIndex
