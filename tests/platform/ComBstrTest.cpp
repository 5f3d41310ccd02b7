/*
 * Follows one raw BSTR pointer through the owning wrapper's moves, put, Detach and Attach.
 * Comparing pointers as well as text shows that ownership changes hands without the string being
 * copied.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "QETm2vFile3/ComBstr.h"

namespace {

using namespace std::string_view_literals;

TEST(ComBstr, HoldsExactlyTheGivenCharacters) {
    const ComBstr b(u"a\0b"sv);
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(SysStringLen(b.get()), 3u);
    // The sv literal carries its length, so the NUL in the middle belongs to the expected text.
    EXPECT_EQ(b.View(), u"a\0b"sv);
    EXPECT_TRUE(ComBstr().View().empty());
}

TEST(ComBstr, MovingLeavesTheSourceEmpty) {
    ComBstr a(u"first"sv);
    const BSTR raw = a.get();
    ComBstr b(std::move(a));
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.get(), raw);
    ComBstr c(u"second"sv);
    // The target already owns "second" here, so this assignment must also dispose of that string.
    c = std::move(b);
    EXPECT_EQ(c.get(), raw);
    EXPECT_EQ(c.View(), u"first"sv);
}

TEST(ComBstr, PutEmptiesTheSlotAndKeepsWhatIsWrittenThere) {
    ComBstr b(u"old"sv);
    BSTR* slot = b.put();
    EXPECT_EQ(*slot, nullptr);
    *slot = SysAllocString(u"new");
    EXPECT_EQ(b.View(), u"new"sv);
}

TEST(ComBstr, DetachAndAttachHandOwnershipOver) {
    ComBstr b(u"owned"sv);
    const BSTR raw = b.Detach();
    EXPECT_EQ(b.get(), nullptr);
    const ComBstr again = ComBstr::Attach(raw);
    EXPECT_EQ(again.get(), raw);
    EXPECT_EQ(again.View(), u"owned"sv);
}

}  // namespace
