#include "indexer/FinalizeIndex.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/ScanChunk.h"
#include "tests/indexer/IndependentIndex.h"
#include "tests/indexer/StreamBytes.h"

namespace NM2VIndexer {
namespace {

using qet_indexer_test::Bits;

struct Entry {
    double pts;
    std::uint16_t tr;
    std::uint64_t groupLength;
};

struct Tables {
    OffsetTable offsets;
    PtsTable pts;
    TemporalReferenceTable trs;
    GroupLengthTable groups;
    ScanState state{offsets, pts, trs, groups};

    Tables(const std::vector<Entry>& entries, std::uint64_t groupCount, double rate = 25.0, bool valid = true) {
        std::int64_t offset = 0;
        for (const Entry& e : entries) {
            offsets.Append(offset += 100);
            pts.Append(e.pts);
            trs.Append(e.tr);
            groups.Append(e.groupLength);
        }
        state.groupCount = groupCount;
        state.frameRate = rate;
        state.frameRateValid = valid;
        state.frameDuration = 1000.0 / rate;
    }

    std::vector<std::int64_t> Seek(double* duration, bool* ok = nullptr) {
        SeekTable seek;
        seek.Append(77);  // must be emptied first
        const bool result = FinalizeIndex(seek, state, duration);
        if (ok) *ok = result;
        return std::vector<std::int64_t>(seek.Data(), seek.Data() + seek.Length());
    }
};

using Slots = std::vector<std::int64_t>;

TEST(FinalizeIndex, WorkedExamples) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::uint64_t groupCount;
        double duration;
        Slots seek;
    };
    const std::vector<Case> cases = {
        {"no entries", {}, 7, 0.0, {}},
        {"three entries with temporal reference 2",
         {{80.0, 2, 0}, {560.0, 2, 12}, {1040.0, 2, 12}},
         12,
         1360.0,
         {0, 1, 2}},
        {"a negative last span is raised to one frame", {{80.0, 2, 0}}, 1, 40.0, {0}},
        {"next entry not later: its own group length minus temporal reference",
         {{500.0, 1, 10}, {500.0, 0, 4}},  // span 0 = (group length[0] - 1) * 40
         5,
         360.0 + 200.0,
         {0, 1}},
        {"next entry earlier and few pictures: at least one frame", {{500.0, 3, 0}, {420.0, 0, 2}}, 1, 40.0 + 40.0, {0}},
        // Spans 480 + 520 = 1000.0 at entry 1: slot 2 holds entry 1.
        {"running total exactly 1000.0",
         {{0.0, 0, 0}, {480.0, 0, 12}, {1000.0, 0, 13}},
         2,
         1000.0 + 80.0,
         {0, 1, 1}},
        {"a long entry fills several slots",
         {{0.0, 0, 0}, {40.0, 0, 1}, {1640.0, 0, 40}},
         1,
         40.0 + 1600.0 + 40.0,
         {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables t(c.entries, c.groupCount);
        double duration = -1.0;
        bool ok = false;
        EXPECT_EQ(t.Seek(&duration, &ok), c.seek);
        EXPECT_TRUE(ok);
        EXPECT_EQ(duration, c.duration);
    }
}

TEST(FinalizeIndex, SeekTableHasFloorOfDurationOver500PlusOneSlots) {
    // One entry of 1234.5 ms: three slots, all entry 0.
    Tables t({{0.0, 0, 0}}, 1, 25.0, false);
    t.state.frameDuration = 1234.5;
    double duration = 0.0;
    EXPECT_EQ(t.Seek(&duration), (Slots{0, 0, 0}));
    EXPECT_EQ(duration, 1234.5);
}

TEST(FinalizeIndex, FrameDurationRule) {
    struct Case {
        const char* name;
        bool valid;
        double rate;
        double heldDuration;
        double wantSpan;  // one entry, tr 0, one picture
    };
    const std::vector<Case> cases = {
        {"valid rate: 1000 / rate, not the held duration", true, 50.0, 40.0, 20.0},
        {"no valid rate: the held duration", false, 50.0, 33.0, 33.0},
        {"valid but zero rate: the held duration", true, 0.0, 41.0, 41.0},
        {"29.97", true, 30000.0 / 1001.0, 0.0, 1000.0 / (30000.0 / 1001.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables t({{0.0, 0, 0}}, 1, 25.0, c.valid);
        t.state.frameRate = c.rate;
        t.state.frameDuration = c.heldDuration;
        double duration = 0.0;
        t.Seek(&duration);
        EXPECT_EQ(Bits(duration), Bits(c.wantSpan));
    }
}

TEST(FinalizeIndex, DurationIsOptionalAndAScanTableErrorFails) {
    Tables t({{80.0, 2, 0}, {560.0, 2, 12}}, 12);
    bool ok = false;
    EXPECT_EQ(t.Seek(nullptr, &ok), (Slots{0, 1}));
    EXPECT_TRUE(ok);

    t.state.tableError = E_OUTOFMEMORY;
    double duration = -5.0;
    EXPECT_TRUE(t.Seek(&duration, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(duration, -5.0);
}

TEST(FinalizeIndex, MatchesTheIndependentRulesBitForBit) {
    std::mt19937 rng(9);
    const double rates[] = {24000.0 / 1001.0, 25.0, 30000.0 / 1001.0, 50.0, 60000.0 / 1001.0};
    for (int round = 0; round < 2000; ++round) {
        const double rate = rates[rng() % 5];
        const double F = 1000.0 / rate;
        std::vector<Entry> entries;
        double running = 0.0;
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i) {
            const std::uint64_t group = rng() % 20;
            for (std::uint64_t k = 0; k < group + (i == 0 ? 0 : 1); ++k) running = running + F;
            const auto tr = std::uint16_t(rng() % (round % 3 == 0 ? 1024 : 16));
            entries.push_back({tr * F + (running - F), tr, group});
        }
        const std::uint64_t groupCount = rng() % 30;
        Tables t(entries, groupCount, rate);
        double duration = 0.0;
        const Slots seek = t.Seek(&duration);

        std::vector<double> pts;
        std::vector<std::uint16_t> trs;
        std::vector<std::uint64_t> groups;
        for (const Entry& e : entries) pts.push_back(e.pts), trs.push_back(e.tr), groups.push_back(e.groupLength);
        const auto m = qet_indexer_test::ModelFinalize(pts, trs, groups, groupCount, true, rate, F);
        ASSERT_EQ(Bits(duration), Bits(m.duration)) << "round " << round;
        ASSERT_EQ(seek, m.seek) << "round " << round;
        if (n > 0) {
            EXPECT_EQ(seek.size(), std::size_t(duration / 500.0) + 1);
            EXPECT_EQ(seek.front(), 0);
            for (std::size_t j = 1; j < seek.size(); ++j) EXPECT_LE(seek[j - 1], seek[j]);
            EXPECT_LT(seek.back(), n);
        }
    }
}

TEST(FinalizeIndex, AfterAScanOfBytes) {
    // The scanner's output feeds finalisation: three entries 480 ms apart.
    qet_indexer_test::StreamBytes b;
    for (int e = 0; e < 3; ++e) {
        b.Entry(3, 2);
        for (int p = 0; p < 11; ++p) b.Picture(p % 2 ? 0 : 1, p % 3 ? qet_indexer_test::kB : qet_indexer_test::kP);
    }
    OffsetTable offsets;
    PtsTable pts;
    TemporalReferenceTable trs;
    GroupLengthTable groups;
    ScanState state(offsets, pts, trs, groups);
    state.pieceData = b.bytes().data();
    state.pieceLength = std::uint32_t(b.size());
    ScanChunk(state);
    ASSERT_EQ(pts.Length(), 3u);
    EXPECT_EQ(pts[0], 80.0);
    EXPECT_EQ(pts[1], 560.0);
    EXPECT_EQ(pts[2], 1040.0);
    SeekTable seek;
    double duration = 0.0;
    ASSERT_TRUE(FinalizeIndex(seek, state, &duration));
    EXPECT_EQ(duration, 1360.0);
    EXPECT_EQ(std::vector<std::int64_t>(seek.Data(), seek.Data() + seek.Length()), (Slots{0, 1, 2}));
}

}  // namespace
}  // namespace NM2VIndexer
