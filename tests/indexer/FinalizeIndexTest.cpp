#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "indexer/FinalizeIndex.h"
#include "indexer/ScanChunk.h"
#include "tests/indexer/IndependentIndex.h"
#include "tests/indexer/ScanTables.h"
#include "tests/indexer/StreamBytes.h"

namespace NM2VIndexer {
namespace {

using qet_indexer_test::Bits;

// A finished scan's tables and clock: entry times, the end of the last shown
// picture in ticks, and the rate that turns ticks into milliseconds.
struct Tables : qet_indexer_test::ScanTables {
    Tables(const std::vector<double>& times, std::int64_t endTicks, long long rateNum = 25, long long rateDen = 1) {
        std::int64_t offset = 0;
        for (double t : times) {
            EXPECT_EQ(offsets.Append(offset += 100), ErrorCode::None);
            EXPECT_EQ(pts.Append(t), ErrorCode::None);
            EXPECT_EQ(trs.Append(0), ErrorCode::None);
            EXPECT_EQ(groups.Append(12), ErrorCode::None);
        }
        state.rateNum = rateNum;
        state.rateDen = rateDen;
        state.finished = true;
        state.endTicks = endTicks;
    }

    std::vector<std::int64_t> Seek(double* duration, bool* ok = nullptr) {
        SeekTable seek;
        EXPECT_EQ(seek.Append(77), ErrorCode::None);  // must be emptied first
        const bool result = FinalizeIndex(seek, state, duration);
        if (ok) *ok = result;
        return std::vector<std::int64_t>(seek.Data(), seek.Data() + seek.Length());
    }
};

using Slots = std::vector<std::int64_t>;

TEST(FinalizeIndex, WorkedExamples) {
    // At 25 fps a tick is 10 ms.
    struct Case {
        const char* name;
        std::vector<double> pts;
        std::int64_t endTicks;
        double duration;
        Slots seek;
    };
    const std::vector<Case> cases = {
        {"no entries", {}, 40, 0.0, {}},
        // Reaches 480, 960, 1440: slots 0, 1, 2 reached by entries 0, 1, 2.
        {"three entries 480 ms apart", {0.0, 480.0, 960.0}, 144, 1440.0, {0, 1, 2}},
        // Reaches 520, 1000, 1360 from the first entry's 40 ms.
        {"the first entry later than 0", {40.0, 560.0, 1040.0}, 140, 1360.0, {0, 0, 1}},
        // Reach 500.0 of entry 0 covers slot 1; 1000.0 of entry 1 slot 2.
        {"reaches exactly on slot boundaries", {0.0, 500.0, 1000.0}, 104, 1040.0, {0, 0, 1}},
        {"a long last entry fills several slots", {0.0, 40.0}, 168, 1680.0, {0, 1, 1, 1}},
        // The end (400 ms) lies before the last entry: the entry's time counts.
        {"an end before the last entry", {0.0, 600.0}, 40, 600.0, {0, 0}},
        {"one entry, end at zero ticks", {0.0}, 0, 0.0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables t(c.pts, c.endTicks);
        double duration = -1.0;
        bool ok = false;
        EXPECT_EQ(t.Seek(&duration, &ok), c.seek);
        EXPECT_TRUE(ok);
        EXPECT_EQ(duration, c.duration);
    }
}

TEST(FinalizeIndex, EndComesFromTheTickCountAtTheRate) {
    struct Case {
        const char* name;
        long long num, den;
        double originMs;
        std::int64_t originTicks, endTicks;
        double pts0;
        double duration;
    };
    const std::vector<Case> cases = {
        // 30 frames of 1001 / 30 ms: exactly 1001 ms.
        {"29.97: 30 frames", 30000, 1001, 0.0, 0, 120, 0.0, 1001.0},
        // 6 frames at 30 fps are 200 ms exactly; six added durations are not.
        {"30: 6 frames", 30, 1, 0.0, 0, 24, 0.0, 200.0},
        // Ticks before the rate was known run at 25 fps: origin 100 ms at
        // tick 10; 40 ticks later at 50 fps (5 ms a tick) the end is 300 ms.
        {"a later origin", 50, 1, 100.0, 10, 50, 100.0, 200.0},
        // 24000 / 1001: 48 frames are 2002 ms.
        {"23.976: 48 frames", 24000, 1001, 0.0, 0, 192, 0.0, 2002.0},
    };
    double sum = 0.0;
    for (int k = 0; k < 6; ++k) sum += 1000.0 / 30.0;
    ASSERT_NE(sum, 200.0);  // what a running sum would give instead
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables t({c.pts0}, c.endTicks, c.num, c.den);
        t.state.originMs = c.originMs;
        t.state.originTicks = c.originTicks;
        double duration = 0.0;
        const Slots seek = t.Seek(&duration);
        EXPECT_EQ(duration, c.duration);
        EXPECT_EQ(seek.size(), std::size_t(c.duration / 500.0) + 1);
    }
}

TEST(FinalizeIndex, SeekTableHasFloorOfDurationOver500PlusOneSlots) {
    for (std::int64_t ticks = 0; ticks <= 260; ++ticks) {
        Tables t({0.0}, ticks);
        double duration = 0.0;
        const Slots seek = t.Seek(&duration);
        ASSERT_EQ(duration, double(ticks) * 10.0);
        EXPECT_EQ(seek, Slots(std::size_t(ticks / 50) + 1, 0)) << ticks << " ticks";
    }
}

TEST(FinalizeIndex, DurationIsOptionalAndAScanTableErrorFails) {
    Tables t({80.0, 560.0}, 140);
    bool ok = false;
    EXPECT_EQ(t.Seek(nullptr, &ok), (Slots{0, 1, 1}));  // reaches 480 and 1320
    EXPECT_TRUE(ok);

    t.state.tableError = ErrorCode::Memory;
    double duration = -5.0;
    EXPECT_TRUE(t.Seek(&duration, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(duration, -5.0);
}

TEST(FinalizeIndex, MatchesTheIndependentRulesBitForBit) {
    std::mt19937 rng(9);
    const long long rates[][2] = {{24000, 1001}, {25, 1}, {30000, 1001}, {50, 1}, {60000, 1001}, {30, 1}};
    for (int round = 0; round < 2000; ++round) {
        const auto& r = rates[rng() % 6];
        const double originMs = round % 4 == 0 ? double(rng() % 1000) * 0.1 : 0.0;
        const std::int64_t originTicks = round % 4 == 0 ? std::int64_t(rng() % 8) : 0;
        auto ms = [&](std::int64_t t) { return originMs + double((t - originTicks) * 250 * r[1]) / double(r[0]); };
        std::vector<double> pts;
        std::int64_t tick = originTicks + std::int64_t(rng() % 12);
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i) {
            pts.push_back(ms(tick));
            tick += std::int64_t(rng() % (round % 3 == 0 ? 400 : 80));
        }
        // The end usually after the last entry; now and then before it.
        const std::int64_t endTicks = round % 7 == 0 ? originTicks : tick + std::int64_t(rng() % 60);
        Tables t(pts, endTicks, r[0], r[1]);
        t.state.originMs = originMs;
        t.state.originTicks = originTicks;
        double duration = 0.0;
        const Slots seek = t.Seek(&duration);

        const auto m = qet_indexer_test::ModelFinalize(pts, ms(endTicks));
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

struct ByteScan : qet_indexer_test::ScanTables {
    explicit ByteScan(const qet_indexer_test::Bytes& bytes) { Pieces(bytes); }
    Slots Finalize(double* duration) {
        SeekTable seek;
        EXPECT_TRUE(FinalizeIndex(seek, state, duration));
        return Slots(seek.Data(), seek.Data() + seek.Length());
    }
};

TEST(FinalizeIndex, AfterAScanOfBytes) {
    // Three groups of 12 pictures at 25 fps: I P B B P B B P B B P B.  Each I
    // is shown after all pictures of the groups before it: at 0, 480, 960 ms;
    // the 36 pictures end at 1440 ms.
    qet_indexer_test::StreamBytes b;
    for (int e = 0; e < 3; ++e) {
        b.Entry(3, 2);
        for (int p = 0; p < 11; ++p) b.Picture(p % 2 ? 0 : 1, p % 3 ? qet_indexer_test::kB : qet_indexer_test::kP);
    }
    ByteScan s(b.bytes());
    FinishScan(s.state);
    ASSERT_EQ(s.pts.Length(), 3u);
    EXPECT_EQ(s.pts[0], 0.0);
    EXPECT_EQ(s.pts[1], 480.0);
    EXPECT_EQ(s.pts[2], 960.0);
    double duration = 0.0;
    EXPECT_EQ(s.Finalize(&duration), (Slots{0, 1, 2}));
    EXPECT_EQ(duration, 1440.0);
}

TEST(FinalizeIndex, AnUnfinishedScanIsFinishedOnACopy) {
    // I (held) B I: the B is shown over [0, 40), the first I over [40, 80);
    // the second I is still held, and would be shown over [80, 120).
    qet_indexer_test::StreamBytes b;
    b.Entry(3, 1);
    b.Picture(0, qet_indexer_test::kB);
    b.Entry(3, 0);
    ByteScan s(b.bytes());
    ASSERT_EQ(s.pts.Length(), 1u);
    EXPECT_EQ(s.pts[0], 40.0);
    double duration = 0.0;
    EXPECT_EQ(s.Finalize(&duration), (Slots{0}));
    EXPECT_EQ(duration, 80.0);
    EXPECT_FALSE(s.state.finished);
    EXPECT_EQ(s.pts.Length(), 1u);  // the scan itself is untouched

    FinishScan(s.state);
    ASSERT_EQ(s.pts.Length(), 2u);
    EXPECT_EQ(s.pts[1], 80.0);
    EXPECT_EQ(s.state.endTicks, 12);
    EXPECT_EQ(s.Finalize(&duration), (Slots{0}));
    EXPECT_EQ(duration, 80.0);
}

}  // namespace
}  // namespace NM2VIndexer
