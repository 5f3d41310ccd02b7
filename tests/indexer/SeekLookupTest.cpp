/*
 * Checks the two lookups that turn a time in milliseconds into the file offset and stored
 * presentation time of an index entry, using small tables built by hand. The time picks a 500 ms
 * slot of the seek table, the slot names the entry where a forward walk starts, and entry times
 * count from the first PTS. FindEntryBefore settles on the last entry reached that lies strictly
 * before the time, or on the starting entry if that one does not. FindEntryAtOrAfter stops at the
 * first entry not before the time, or at the last entry. A lookup without an answer returns -1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "indexer/SeekLookup.h"

namespace NM2VIndexer {
namespace {

struct Index {
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    IndexTablesView View() const { return {seek, pts, offsets}; }
};

// The three lists may differ in length, which some tests use on purpose. The checks are EXPECT
// because a gtest ASSERT cannot be used in a function that returns a value.
Index MakeIndex(const std::vector<std::int64_t>& seek, const std::vector<double>& pts,
                const std::vector<std::int64_t>& offsets) {
    Index index;
    for (auto v : seek) EXPECT_EQ(index.seek.Append(v), S_OK);
    for (auto v : pts) EXPECT_EQ(index.pts.Append(v), S_OK);
    for (auto v : offsets) EXPECT_EQ(index.offsets.Append(v), S_OK);
    return index;
}

// Entries at relative times 0, 480 and 960 ms (PTS 80, 560, 1040, a time base
// of 80), duration 1360 ms: the seek table is [0, 1, 2].
Index ThreeEntries() { return MakeIndex({0, 1, 2}, {80.0, 560.0, 1040.0}, {0, 150000, 310000}); }

constexpr std::int64_t kNone = -1;
// A value that no table here holds, so finding it afterwards shows that the lookup did not write
// its output.
constexpr double kUntouched = -12345.0;

struct LookupCase {
    const char* what;
    double t;
    std::int64_t before;  // offset chosen by FindEntryBefore
    // The PTS as stored, not the time relative to the first entry: entry 1 gives 560, not 480.
    double beforePts;
    std::int64_t atOrAfter;
    double atOrAfterPts;
};

class SeekLookupCases : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SeekLookupCases, ChoosesTheEntryAndItsPresentationTime) {
    const LookupCase& c = GetParam();
    const Index index = ThreeEntries();
    double pts = kUntouched;
    EXPECT_EQ(FindEntryBefore(index.View(), c.t, &pts), c.before) << c.what;
    EXPECT_EQ(pts, c.beforePts) << c.what;
    // Reset so that the first lookup's result cannot pass for a write by the second.
    pts = kUntouched;
    EXPECT_EQ(FindEntryAtOrAfter(index.View(), c.t, &pts), c.atOrAfter) << c.what;
    EXPECT_EQ(pts, c.atOrAfterPts) << c.what;
}

// The slot is t / 500 cut towards zero: 700 gives 1, 1499.999 gives 2, and 1500 gives 3, past the
// three slots. The same cut puts -499.9 in slot 0, while -500 gives -1. 5e12 would be slot
// 10,000,000,000, too large for 32 bits.
INSTANTIATE_TEST_SUITE_P(
    ThreeEntryIndex, SeekLookupCases,
    ::testing::Values(
        LookupCase{"t = 0: entry 0 for both", 0.0, 0, 80.0, 0, 80.0},
        LookupCase{"t on entry 1: before is strictly before", 480.0, 0, 80.0, 150000, 560.0},
        LookupCase{"between entries 1 and 2", 700.0, 150000, 560.0, 310000, 1040.0},
        LookupCase{"after the last entry, inside the seek table", 1200.0, 310000, 1040.0, 310000, 1040.0},
        LookupCase{"last millisecond of the last slot", 1499.999, 310000, 1040.0, 310000, 1040.0},
        LookupCase{"slightly negative: slot 0", -0.001, 0, 80.0, 0, 80.0},
        LookupCase{"negative above -500: slot 0", -499.9, 0, 80.0, 0, 80.0},
        LookupCase{"-500 names no slot", -500.0, kNone, kUntouched, kNone, kUntouched},
        LookupCase{"far negative", -1e9, kNone, kUntouched, kNone, kUntouched},
        LookupCase{"at the end of the seek table", 1500.0, kNone, kUntouched, kNone, kUntouched},
        LookupCase{"far beyond the seek table", 1e12, kNone, kUntouched, kNone, kUntouched},
        LookupCase{"beyond any 32-bit slot", 5e12, kNone, kUntouched, kNone, kUntouched},
        LookupCase{"infinity", std::numeric_limits<double>::infinity(), kNone, kUntouched, kNone, kUntouched},
        LookupCase{"not a number", std::numeric_limits<double>::quiet_NaN(), kNone, kUntouched, kNone, kUntouched}));

TEST(SeekLookup, WithoutAPlaceForThePtsStillAnswers) {
    const Index index = ThreeEntries();
    EXPECT_EQ(FindEntryBefore(index.View(), 700.0, nullptr), 150000);
    EXPECT_EQ(FindEntryAtOrAfter(index.View(), 700.0, nullptr), 310000);
}

TEST(SeekLookup, EmptyIndexHasNoAnswer) {
    const Index index;
    for (double t : {-1.0, 0.0, 1.0, 499.0, 500.0, 1e6}) {
        double pts = kUntouched;
        EXPECT_EQ(FindEntryBefore(index.View(), t, &pts), kNone) << t;
        EXPECT_EQ(FindEntryAtOrAfter(index.View(), t, &pts), kNone) << t;
        EXPECT_EQ(pts, kUntouched);
    }
}

TEST(SeekLookup, WalksForwardOnlyFromTheSlotEntry) {
    // Slot 1 already points at entry 2 (spans and presentation times disagree):
    // both lookups answer with entry 2, even though entry 1 lies before t.
    const Index index = MakeIndex({0, 2, 2}, {80.0, 560.0, 1040.0}, {0, 150000, 310000});
    // 600 falls in slot 1, so the walk starts at entry 2, relative time 960. That is already past
    // 600, and neither lookup steps back to entry 1 at 480.
    double pts = kUntouched;
    EXPECT_EQ(FindEntryBefore(index.View(), 600.0, &pts), 310000);
    EXPECT_EQ(pts, 1040.0);
    EXPECT_EQ(FindEntryAtOrAfter(index.View(), 600.0, &pts), 310000);
}

TEST(SeekLookup, BeforeWalksOverSeveralEntriesOfOneSlot) {
    // Four entries inside the first slot; the walk settles on the last one before t.
    const Index index = MakeIndex({0}, {0.0, 100.0, 200.0, 300.0}, {10, 20, 30, 40});
    double pts = kUntouched;
    EXPECT_EQ(FindEntryBefore(index.View(), 250.0, &pts), 30);
    EXPECT_EQ(pts, 200.0);
    EXPECT_EQ(FindEntryAtOrAfter(index.View(), 250.0, &pts), 40);
    EXPECT_EQ(pts, 300.0);
    // Times relative to PTS[0] even when PTS values do not rise.
    const Index unordered = MakeIndex({0}, {200.0, 120.0, 440.0}, {1, 2, 3});
    EXPECT_EQ(FindEntryBefore(unordered.View(), 100.0, &pts), 2);  // rel -80, then 240 stops the walk
    // Relative times 0 and -80 both lie before 100, so the walk passes them and stops at 240.
    EXPECT_EQ(FindEntryAtOrAfter(unordered.View(), 100.0, &pts), 3);
}

TEST(SeekLookup, SlotEntryOutsideThePtsTableHasNoAnswer) {
    // 600 falls in slot 1, which names entry 7 of a two-entry PTS table. The lookup must refuse it
    // rather than read past the end; the -1 below is refused in the same way.
    const Index index = MakeIndex({0, 7}, {0.0, 480.0}, {0, 100});
    double pts = kUntouched;
    EXPECT_EQ(FindEntryBefore(index.View(), 600.0, &pts), kNone);
    EXPECT_EQ(FindEntryAtOrAfter(index.View(), 600.0, &pts), kNone);
    EXPECT_EQ(pts, kUntouched);
    const Index negative = MakeIndex({-1}, {0.0}, {0});
    EXPECT_EQ(FindEntryBefore(negative.View(), 0.0, &pts), kNone);
}

TEST(SeekLookup, ShortOffsetTableWritesThePtsButHasNoOffset) {
    // A settings document may carry fewer offsets than times.
    const Index index = MakeIndex({0, 1}, {0.0, 480.0}, {0});
    double pts = kUntouched;
    // Entry 1 matches and its time is written, but there is no second offset. Callers must
    // therefore judge success by the returned offset, not by whether the PTS changed.
    EXPECT_EQ(FindEntryAtOrAfter(index.View(), 480.0, &pts), kNone);
    EXPECT_EQ(pts, 480.0);
    // Here 0 is a real offset, that of entry 0; only -1 means no answer.
    EXPECT_EQ(FindEntryBefore(index.View(), 480.0, &pts), 0);
    EXPECT_EQ(pts, 0.0);
}

}  // namespace
}  // namespace NM2VIndexer
