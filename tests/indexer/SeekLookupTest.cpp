/*
 * Checks how a time, a position or a picture number is turned into an index entry, using small
 * tables built by hand. A time picks a seek slot of 500 ms, the slot names a starting entry, and
 * the lookup walks forward from there comparing times relative to the first PTS. Entry position,
 * offset, PTS and picture number are parallel columns, so several tests make one table shorter or
 * inconsistent and expect "no entry" instead of a wrong one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "indexer/SeekLookup.h"

namespace NM2VIndexer {
namespace {

using QETPlatform::ErrorCode;

// Owns the tables that a view is made from. The picture numbers go into the view by address, so
// the Index has to stay alive while its view is in use. They stay empty unless a test appends
// them.
struct Index {
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    PictureNumberTable numbers;
    IndexTablesView View() const { return {seek, pts, offsets, &numbers}; }
};

// The lists may differ in length, which tests use to build inconsistent indexes. Failed appends
// are reported with EXPECT because ASSERT cannot be used in a function that returns a value.
Index MakeIndex(const std::vector<std::int64_t>& seek, const std::vector<double>& pts,
                const std::vector<std::int64_t>& offsets) {
    Index index;
    for (auto v : seek) EXPECT_EQ(index.seek.Append(v), ErrorCode::None);
    for (auto v : pts) EXPECT_EQ(index.pts.Append(v), ErrorCode::None);
    for (auto v : offsets) EXPECT_EQ(index.offsets.Append(v), ErrorCode::None);
    return index;
}

// Entries at relative times 0, 480 and 960 ms (PTS 80, 560, 1040, a time base
// of 80), duration 1360 ms: the seek table is [0, 1, 2].
Index ThreeEntries() { return MakeIndex({0, 1, 2}, {80.0, 560.0, 1040.0}, {0, 150000, 310000}); }

constexpr std::int64_t kNone = -1;
// Not a time that any index here contains, so a missing entry cannot be mistaken for one with a
// real PTS.
constexpr double kUntouched = -12345.0;

// The entry a lookup chose: its offset and presentation time, or kNone and
// kUntouched when there is none.
struct Choice {
    std::int64_t offset;
    double pts;
};

// Folds an entry that was not found into the two sentinels, so that table rows can compare hits
// and misses in the same way.
Choice Lookup(const Index& index, double t, EntrySide side) {
    const IndexEntry entry = EntryFor(index.View(), t, side).entry;
    return entry.Found() ? Choice{entry.offset, entry.pts} : Choice{kNone, kUntouched};
}

struct LookupCase {
    const char* what;
    double t;
    std::int64_t before;  // offset of the entry chosen before t
    double beforePts;
    std::int64_t atOrAfter;
    double atOrAfterPts;
};

class SeekLookupCases : public ::testing::TestWithParam<LookupCase> {};

// Runs both sides on the same time. At t = 700 the slot is 700 / 500 = 1, which starts at entry 1
// (relative 480). Before stays there because entry 2, at 960, is not below 700; AtOrAfter moves on
// to entry 2. Exact comparison of doubles is fine, as the PTS is expected back unchanged.
TEST_P(SeekLookupCases, ChoosesTheEntryAndItsPresentationTime) {
    const LookupCase& c = GetParam();
    const Index index = ThreeEntries();
    Choice chosen = Lookup(index, c.t, EntrySide::Before);
    EXPECT_EQ(chosen.offset, c.before) << c.what;
    EXPECT_EQ(chosen.pts, c.beforePts) << c.what;
    chosen = Lookup(index, c.t, EntrySide::AtOrAfter);
    EXPECT_EQ(chosen.offset, c.atOrAfter) << c.what;
    EXPECT_EQ(chosen.pts, c.atOrAfterPts) << c.what;
}

// The edges follow from 500 ms slots cut toward zero: -499.9 / 500 gives slot 0, -500 gives -1,
// and 1500 gives 3, one past the three slots. At 1200 no entry is at or after t, and the last one
// is the answer for both sides.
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

TEST(SeekLookup, EmptyIndexHasNoAnswer) {
    const Index index;
    // 499 and 500 fall on either side of a slot boundary; with no slots at all, neither may reach
    // the tables.
    for (double t : {-1.0, 0.0, 1.0, 499.0, 500.0, 1e6}) {
        for (EntrySide side : {EntrySide::Before, EntrySide::AtOrAfter}) {
            const EntryAnswer answer = EntryFor(index.View(), t, side);
            EXPECT_FALSE(answer.entry.Found()) << t;
            EXPECT_EQ(answer.last.position, -1) << t;
        }
    }
}

TEST(SeekLookup, WalksForwardOnlyFromTheSlotEntry) {
    // Slot 1 already points at entry 2 (spans and presentation times disagree):
    // both lookups answer with entry 2, even though entry 1 lies before t.
    const Index index = MakeIndex({0, 2, 2}, {80.0, 560.0, 1040.0}, {0, 150000, 310000});
    // 600 / 500 selects slot 1, whose entry 2 lies at relative 960, already past t. Since the walk
    // never steps back, Before can return an entry later than the time asked for.
    const Choice before = Lookup(index, 600.0, EntrySide::Before);
    EXPECT_EQ(before.offset, 310000);
    EXPECT_EQ(before.pts, 1040.0);
    EXPECT_EQ(Lookup(index, 600.0, EntrySide::AtOrAfter).offset, 310000);
}

TEST(SeekLookup, BeforeWalksOverSeveralEntriesOfOneSlot) {
    // Four entries inside the first slot; the walk settles on the last one before t.
    const Index index = MakeIndex({0}, {0.0, 100.0, 200.0, 300.0}, {10, 20, 30, 40});
    // Relative times are 0, 100, 200 and 300. Before advances while the next entry is still below
    // 250 and stops at 200; AtOrAfter goes one further, to 300.
    Choice chosen = Lookup(index, 250.0, EntrySide::Before);
    EXPECT_EQ(chosen.offset, 30);
    EXPECT_EQ(chosen.pts, 200.0);
    chosen = Lookup(index, 250.0, EntrySide::AtOrAfter);
    EXPECT_EQ(chosen.offset, 40);
    EXPECT_EQ(chosen.pts, 300.0);
    // Times relative to PTS[0] even when PTS values do not rise.
    const Index unordered = MakeIndex({0}, {200.0, 120.0, 440.0}, {1, 2, 3});
    EXPECT_EQ(Lookup(unordered, 100.0, EntrySide::Before).offset, 2);  // rel -80, then 240 stops the walk
    EXPECT_EQ(Lookup(unordered, 100.0, EntrySide::AtOrAfter).offset, 3);
}

TEST(SeekLookup, SlotEntryOutsideThePtsTableHasNoAnswer) {
    // Slot 1 names entry 7 while there are just two PTS values. The entry number has to be checked
    // against the table before it is used as an index, and the -1 below tests the lower bound.
    const Index index = MakeIndex({0, 7}, {0.0, 480.0}, {0, 100});
    EXPECT_EQ(Lookup(index, 600.0, EntrySide::Before).offset, kNone);
    EXPECT_EQ(Lookup(index, 600.0, EntrySide::AtOrAfter).offset, kNone);
    const Index negative = MakeIndex({-1}, {0.0}, {0});
    EXPECT_EQ(Lookup(negative, 0.0, EntrySide::Before).offset, kNone);
}

TEST(SeekLookup, AnEntryWithoutAnOffsetIsNoEntry) {
    // A settings document may carry fewer offsets than times.
    const Index index = MakeIndex({0, 1}, {0.0, 480.0}, {0});
    // The walk from slot 0 reaches entry 1 at relative 480, which has a time but no offset. The
    // result is no entry, not a fall back to entry 0.
    EXPECT_EQ(Lookup(index, 480.0, EntrySide::AtOrAfter).offset, kNone);
    const Choice before = Lookup(index, 480.0, EntrySide::Before);
    EXPECT_EQ(before.offset, 0);
    EXPECT_EQ(before.pts, 0.0);
    EXPECT_EQ(EntryFor(index.View(), 480.0, EntrySide::AtOrAfter).last.position, 0) << "the last entry with both";
}

// Three entries of 12, 12 and 6 pictures.
Index NumberedEntries() {
    // One number more than there are entries: each value is the first picture of its entry, and
    // the final 30 is the total. The last entry therefore has 30 - 24 = 6 pictures.
    Index index = ThreeEntries();
    for (std::int64_t v : {0, 12, 24, 30}) EXPECT_EQ(index.numbers.Append(v), ErrorCode::None);
    return index;
}

TEST(SeekLookup, AnAnswerCarriesTheEntrysPlaceNumberAndTheLastEntry) {
    const Index index = NumberedEntries();
    const EntryAnswer answer = EntryFor(index.View(), 700.0, EntrySide::Before);
    EXPECT_EQ(answer.entry.offset, 150000);
    EXPECT_EQ(answer.entry.position, 1);
    EXPECT_FALSE(answer.entry.First());
    EXPECT_EQ(answer.entry.pictureNumber, 12);
    EXPECT_EQ(answer.last.offset, 310000);
    EXPECT_EQ(answer.last.pts, 1040.0);
    EXPECT_EQ(answer.last.position, 2);
    EXPECT_EQ(answer.pictureCount, 30);
    EXPECT_TRUE(EntryFor(index.View(), 0.0, EntrySide::Before).entry.First());
    // Picture numbers of another length than the entries' are none at all.
    Index unnumbered = ThreeEntries();
    // Three numbers for three entries lack the closing total. The time lookup must still work,
    // with the picture number and the count both reported as -1.
    for (std::int64_t v : {0, 12, 24}) EXPECT_EQ(unnumbered.numbers.Append(v), ErrorCode::None);
    const EntryAnswer plain = EntryFor(unnumbered.View(), 700.0, EntrySide::Before);
    EXPECT_EQ(plain.entry.offset, 150000);
    EXPECT_EQ(plain.entry.pictureNumber, -1);
    EXPECT_EQ(plain.pictureCount, -1);
}

// An entry covers the pictures from its own number up to, but not including, the next one: 11
// belongs to entry 0 and 12 to entry 1. The total, 30, is already out of range.
TEST(SeekLookup, EntriesByPositionAndByPicture) {
    const Index index = NumberedEntries();
    struct Case {
        const char* what;
        EntryAnswer answer;
        std::int64_t offset;  // kNone: no entry
        std::int64_t position;
    } cases[] = {
        {"position 0", EntryAt(index.View(), 0), 0, 0},
        {"position 2", EntryAt(index.View(), 2), 310000, 2},
        {"position 3: none", EntryAt(index.View(), 3), kNone, -1},
        {"position -1: none", EntryAt(index.View(), -1), kNone, -1},
        {"picture 0", EntryOfPicture(index.View(), 0), 0, 0},
        {"picture 11: the first entry's last", EntryOfPicture(index.View(), 11), 0, 0},
        {"picture 12: the second entry's first", EntryOfPicture(index.View(), 12), 150000, 1},
        {"picture 29: the last", EntryOfPicture(index.View(), 29), 310000, 2},
        {"picture 30: the count, none", EntryOfPicture(index.View(), 30), kNone, -1},
        {"picture -1: none", EntryOfPicture(index.View(), -1), kNone, -1},
        {"without numbers: none", EntryOfPicture(ThreeEntries().View(), 5), kNone, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer.entry.offset, c.offset) << c.what;
        EXPECT_EQ(c.answer.entry.position, c.position) << c.what;
        // The last entry is reported even when the requested one does not exist or the index has
        // no picture numbers.
        EXPECT_EQ(c.answer.last.position, 2) << c.what;
    }
}

TEST(SeekLookup, EntrySpansInTimeAndPictures) {
    const Index index = NumberedEntries();
    EntrySpanTable spans;
    ASSERT_TRUE(EntrySpans(index.View(), 1360.0, &spans));
    // Each span runs to the next entry's relative time, and the last one to the duration: 480 - 0,
    // 960 - 480 and 1360 - 960 = 400.
    EXPECT_EQ(spans.ms, (std::vector<double>{480.0, 480.0, 400.0}));
    EXPECT_EQ(spans.pictures, (std::vector<std::int64_t>{12, 12, 6}));
    // Reuses the filled table on purpose: a failed call has to empty both columns, so that no
    // spans of the earlier index remain.
    EXPECT_FALSE(EntrySpans(ThreeEntries().View(), 1360.0, &spans)) << "no picture numbers";
    EXPECT_TRUE(spans.ms.empty());
    EXPECT_TRUE(spans.pictures.empty());
}

}  // namespace
}  // namespace NM2VIndexer
