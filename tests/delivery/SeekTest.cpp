// Seek, SkipVideo and the repositioning steps over a fake stream with a fake
// index set by hand: 12 frames of 40 ms per entry, time base 80 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/delivery/PumpFixture.h"

namespace {

using pumptest::NumberedFrames;
using QETPlatform::ErrorCode;

// Checks where a pump lands when asked to move, by the number, stamp and length of the frame it
// hands out next. The fixture opens 120 numbered frames and installs hand-made index entries, so a
// time t falls in frame t / 40 and, with 12 frames per entry, in entry t / 480. Tests move with
// Seek, SkipVideo or SeekPictureAt, then look at state.currentTime, the pending sample and a Read.
// Whether the pump repositioned or just read on shows in the count of "restart" calls in the
// shared journal, taken after the setup moves and again after the move under test.
constexpr int kFrames = 120;  // 10 entries, 4800 ms
constexpr int kPerEntry = 12;
// Index times carry this offset and state.currentTime does not: entry 2 is stored at 80 + 960 =
// 1040, yet landing on it reports 960.
constexpr double kTimeBase = 80.0;

// Holds the stream, its index and the helpers that read results back. Tests that need other
// entries call InstallIndex again after SetUp.
class SeekFixture : public pumptest::PumpFixture {
protected:
    void SetUp() override {
        Open(NumberedFrames(kFrames, false), kFrames * 40.0);
        state.timeBase = kTimeBase;
        InstallIndex([](int) { return false; });
    }

    // Entries every perEntry frames (each frame is 6 bytes after the leading
    // 'S'); outside(k) makes entry k's offset lie past the file.  The seek
    // table of such an index has a slot for each 500 ms up to the duration.
    template <class Outside>
    void InstallIndex(Outside outside) {
        // Starting from a fresh index drops the entries of an earlier call; without it a second
        // InstallIndex would append to the first set.
        index = fakes::FakeIndex();
        index.duration = kFrames * 40.0;
        // The integer division gives 4800 / 500 = 9, and one more slot makes the end 5000, just
        // past the 4800 ms duration.
        index.lookupEnd = 500.0 * (kFrames * 40 / 500 + 1);
        // With 12 frames per entry this makes 10 entries. Entry 2, for example, gets offset 1 + 6
        // * 12 * 2 = 145 and time 80 + 40 * 12 * 2 = 1040.
        for (int k = 0; k < kFrames / perEntry; ++k)
            index.entries.push_back({outside(k) ? 1000000 : 1 + 6 * perEntry * k, kTimeBase + 40.0 * perEntry * k});
    }

    // Counts over the journal's whole record, so a single value says little; tests compare the
    // values before and after a step.
    int Restarts() const {
        const auto& calls = fakes::TheJournal().calls;
        return static_cast<int>(std::count(calls.begin(), calls.end(), "restart"));
    }

    // Parses the four characters after the first 'f', so the bytes must hold a frame marker with
    // its number right behind it.
    static int FrameNumber(const std::string& bytes) { return std::stoi(bytes.substr(bytes.find('f') + 1, 4)); }

    // InstallIndex reads this at the time of the call, so a new value takes effect only once the
    // index is installed again.
    int perEntry = ::kPerEntry;
};

TEST_F(SeekFixture, OpeningSeekLandsOnTheFirstEntry) {
    // A stale time that the seek has to overwrite; starting from 0 would let a seek that leaves
    // the time alone pass.
    state.currentTime = 777.0;
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    EXPECT_DOUBLE_EQ(state.currentTime, 0.0);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 0);
    EXPECT_DOUBLE_EQ(d.duration, 40.0);
}

TEST_F(SeekFixture, ForwardWithin500msOnlySkips) {
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    // Brings the pump to 1000 so that the next seek is 300 ms ahead, inside the 500 ms limit.
    EXPECT_EQ(pump.SkipVideo(1000.0), ErrorCode::None);
    ASSERT_DOUBLE_EQ(state.currentTime, 1000.0);
    int restarts = Restarts();
    EXPECT_EQ(pump.Seek(1300.0), ErrorCode::None);
    EXPECT_EQ(Restarts(), restarts) << "no reposition";
    EXPECT_DOUBLE_EQ(state.currentTime, 1300.0);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 32);  // [1280, 1320)
    EXPECT_DOUBLE_EQ(d.duration, 20.0) << "shortened by its part before the wanted time";
    EXPECT_DOUBLE_EQ(d.stamp, 1300.0);
    // Reading the shortened frame moves the time to the frame's end, 1300 + 20, not on by a full
    // 40 ms.
    EXPECT_DOUBLE_EQ(state.currentTime, 1320.0);
}

TEST_F(SeekFixture, FartherForwardRepositionsThenSkips) {
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    EXPECT_EQ(pump.SkipVideo(1000.0), ErrorCode::None);
    int restarts = Restarts();
    // This is 600 ms ahead, past the limit. Entry 3 starts at 1440, which leaves 160 ms, or four
    // whole frames, to skip up to frame 40.
    EXPECT_EQ(pump.Seek(1600.0), ErrorCode::None);
    EXPECT_EQ(Restarts(), restarts + 1);
    EXPECT_DOUBLE_EQ(state.currentTime, 1600.0);
    EXPECT_EQ(pump.PendingSample(), nullptr) << "the span ended on a frame boundary";
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 40);
    EXPECT_DOUBLE_EQ(d.duration, 40.0);
}

TEST_F(SeekFixture, BackwardRepositionsEvenWhenClose) {
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    EXPECT_EQ(pump.SkipVideo(2000.0), ErrorCode::None);
    int restarts = Restarts();
    // Just 10 ms back, but frame 49 has already been skipped, and reading on can't bring it back.
    EXPECT_EQ(pump.Seek(1990.0), ErrorCode::None);
    EXPECT_EQ(Restarts(), restarts + 1);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 49);  // [1960, 2000)
    EXPECT_DOUBLE_EQ(d.stamp, 1990.0);
    EXPECT_DOUBLE_EQ(d.duration, 10.0);
}

// Mode 1 lands on the entry before the time and mode 2 on the entry at or after it, with no
// skipping to the exact time. An entry that starts right at the time tells them apart: for 960,
// mode 1 gives frame 12 and mode 2 gives frame 24. Time 0 has no earlier entry, so both give frame
// 0.
TEST_F(SeekFixture, FastModesLandOnEntries) {
    struct Case {
        LONG mode;
        double t;
        int frame;
    } cases[] = {{1, 1000.0, 24}, {1, 960.0, 12}, {2, 1000.0, 36}, {2, 960.0, 24}, {2, 0.0, 0}, {1, 0.0, 0}};
    for (const auto& c : cases) {
        state.seekMode = c.mode;
        EXPECT_EQ(pump.Seek(c.t), ErrorCode::None);
        EXPECT_DOUBLE_EQ(state.currentTime, c.frame * 40.0) << c.mode << " " << c.t;
        // The landing frame is already pending before the Read, whole and with its marker set. The
        // cast also gives null when nothing is pending, which the next check catches.
        auto* first = dynamic_cast<fakes::Frame*>(pump.PendingSample());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->marker, -1);
        Delivered d;
        ASSERT_TRUE(Read(&d));
        EXPECT_EQ(FrameNumber(d.bytes), c.frame) << c.mode << " " << c.t;
        EXPECT_DOUBLE_EQ(d.duration, 40.0);
    }
}

TEST_F(SeekFixture, OtherModesSkipWithoutThe500msRule) {
    // 1000 and 1300 both lie in entry 2, which covers 960 to 1440, and even so this mode goes back
    // to the entry's start and skips from there.
    state.seekMode = 7;
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    EXPECT_EQ(pump.SkipVideo(1000.0), ErrorCode::None);
    int restarts = Restarts();
    EXPECT_EQ(pump.Seek(1300.0), ErrorCode::None);  // mode 0 would only skip; entry 2 serves 1300
    EXPECT_EQ(Restarts(), restarts + 1);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 32);
    EXPECT_DOUBLE_EQ(d.stamp, 1300.0);
}

TEST_F(SeekFixture, APictureByItsTimeComesWholeReadingOnWhereAnExactSeekWould) {
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    // The rows run in order and each starts where the one before left the pump. Reordering them
    // changes the expected restarts: 100 counts as behind because the row before it read frame 50.
    struct Case {
        const char* what;
        double t;
        int restarts;  // added by the call
        int frame;
    } cases[] = {
        {"ahead, short step: reads on", 130.0, 0, 3},   {"inside the pending picture", 170.0, 0, 4},
        {"far ahead: the entry before", 2010.0, 1, 50}, {"behind: the entry before", 100.0, 1, 2},
        {"on a picture's start", 480.0, 0, 12},         {"past the end: nothing", 99999.0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int restarts = Restarts();
        // A negative frame stands for no picture, which goes with StreamClosed here and with a
        // failing Read below.
        EXPECT_EQ(pump.SeekPictureAt(c.t), c.frame < 0 ? ErrorCode::StreamClosed : ErrorCode::None);
        EXPECT_EQ(Restarts() - restarts, c.restarts);
        Delivered d;
        if (c.frame < 0) {
            EXPECT_FALSE(Read(&d));
            continue;
        }
        ASSERT_TRUE(Read(&d));
        EXPECT_EQ(FrameNumber(d.bytes), c.frame);
        EXPECT_DOUBLE_EQ(d.stamp, c.frame * 40.0);
        EXPECT_DOUBLE_EQ(d.duration, 40.0);
    }
}

TEST_F(SeekFixture, APictureCutByAnExactSeekIsFetchedWholeAgain) {
    EXPECT_EQ(pump.Seek(2010.0), ErrorCode::None);  // frame 50, [2000, 2040), cut to start at 2010
    int restarts = Restarts();
    // 2020 still lies in the pending frame 50, but that sample has lost its first 10 ms. The whole
    // picture can come only from the file, hence the restart.
    EXPECT_EQ(pump.SeekPictureAt(2020.0), ErrorCode::None);
    EXPECT_EQ(Restarts(), restarts + 1);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 50);
    EXPECT_DOUBLE_EQ(d.stamp, 2000.0);
    EXPECT_DOUBLE_EQ(d.duration, 40.0);
    // A cut picture the time lies beyond is passed over by reading on.
    EXPECT_EQ(pump.Seek(2010.0), ErrorCode::None);
    restarts = Restarts();
    // 2050 belongs to frame 51, which starts at 2040 and hasn't been cut, so reading on is enough
    // to deliver it whole.
    EXPECT_EQ(pump.SeekPictureAt(2050.0), ErrorCode::None);
    EXPECT_EQ(Restarts(), restarts);
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 51);
    EXPECT_DOUBLE_EQ(d.stamp, 2040.0);
    EXPECT_DOUBLE_EQ(d.duration, 40.0);
}

// Entries of 24 frames (960 ms): a seek more than 500 ms ahead can stay in
// the entry the pump is reading from.
class LongEntryFixture : public SeekFixture {
protected:
    // The base SetUp has to run first, as it opens the stream and installs the 12-frame index that
    // is replaced here. perEntry must change before InstallIndex, which builds five entries from
    // it at 0, 960, 1920, 2880 and 3840 ms.
    void SetUp() override {
        SeekFixture::SetUp();
        perEntry = 24;
        InstallIndex([](int) { return false; });
    }
};

// What a seek leaves behind, copied out so that two ways to the same time can be compared after
// the pump has moved on.
struct Landing {
    int frame;
    double stamp, duration, time;
    SHORT marker;
};

TEST_F(LongEntryFixture, SeekAheadInTheSameEntryContinuesWithTheSameResult) {
    auto land = [&](double t) {
        EXPECT_EQ(pump.Seek(t), ErrorCode::None);
        auto* f = dynamic_cast<fakes::Frame*>(pump.PendingSample());
        // Frame -1 with zero stamp and duration stands for no pending sample, as after a skip that
        // ends on a frame boundary.
        Landing l{-1, 0, 0, state.currentTime, 0};
        if (f) l = {FrameNumber(f->bytes), f->stamp, f->duration, state.currentTime, f->marker};
        return l;
    };
    // Both times of a row share a 960 ms entry and lie more than 500 ms apart, so distance alone
    // would call for a reposition. From 985 to 1500, for example, is 515 ms inside the entry that
    // covers 960 to 1920.
    struct Case {
        double from, to;
    } cases[] = {{100.0, 700.0}, {0.0, 950.0}, {20.0, 540.0}, {1000.0, 1800.0}, {985.0, 1500.0}};
    for (const auto& c : cases) {
        // By the path that repositions: from far away.
        land(4000.0);
        Landing fresh = land(c.to);
        // Lies before c.to, so the pump goes back first. The restart count is taken after this
        // step to leave its reposition out.
        land(c.from);
        int restarts = Restarts();
        Landing continued = land(c.to);
        EXPECT_EQ(Restarts(), restarts) << c.from << " -> " << c.to << ": no reposition";
        EXPECT_EQ(continued.frame, fresh.frame) << c.to;
        // Compares with plain equality rather than a tolerance, so both paths must arrive at the
        // same double and not merely at a close one.
        EXPECT_EQ(continued.stamp, fresh.stamp) << c.to;
        EXPECT_EQ(continued.duration, fresh.duration) << c.to;
        EXPECT_EQ(continued.time, fresh.time) << c.to;
        EXPECT_EQ(continued.marker, fresh.marker) << c.to;
    }
}

TEST_F(LongEntryFixture, SeekIntoWhatWasConsumedRepositions) {
    EXPECT_EQ(pump.Seek(100.0), ErrorCode::None);
    Delivered d;
    ASSERT_TRUE(Read(&d));  // frame 2, now consumed
    EXPECT_EQ(pump.SkipVideo(600.0), ErrorCode::None);
    int restarts = Restarts();
    // The time is in the entry being read, but frame 2, from 80 to 120, has been delivered and the
    // pump stands at 720. The entry has to be read again from its start.
    EXPECT_EQ(pump.Seek(90.0), ErrorCode::None);
    EXPECT_EQ(Restarts(), restarts + 1);
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 2);
    EXPECT_DOUBLE_EQ(d.duration, 30.0);
}

TEST_F(SeekFixture, RandomSeeksMatchSequentialReading) {
    // The fixed seed repeats the same sequence of numbers from the generator on each run, so a
    // failing time can be met again.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> dist(0.0, kFrames * 40.0);
    for (int round = 0; round < 300; ++round) {
        double t = dist(rng);
        // What is read is the check: a seek into the last picture also
        // reports the stream's end, which the parser met on the way.
        static_cast<void>(pump.Seek(t));
        Delivered d;
        ASSERT_TRUE(Read(&d)) << t;
        // For t = 1234.5 this is frame 30, which ends at 1240: the read has to give a stamp of
        // 1234.5, a duration of 5.5 and leave the time at 1240.
        int frame = static_cast<int>(t / 40.0);
        EXPECT_EQ(FrameNumber(d.bytes), frame) << t;
        EXPECT_NEAR(d.stamp, t, 1e-9);
        EXPECT_NEAR(d.duration, (frame + 1) * 40.0 - t, 1e-9);
        EXPECT_NEAR(state.currentTime, (frame + 1) * 40.0, 1e-9);
    }
}

TEST_F(SeekFixture, PastTheEndGivesTheNullFrame) {
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    const int restarts = Restarts();
    // No entry that far: the last one serves (not a failed reposition), and
    // reading on from it runs out at the end.
    EXPECT_EQ(pump.Seek(10000.0), QETPlatform::ErrorCode::StreamClosed);
    EXPECT_EQ(Restarts(), restarts + 1);
    // The time stops at the end of the last frame, 4800, not at the 10000 asked for.
    EXPECT_DOUBLE_EQ(state.currentTime, kFrames * 40.0);
    Delivered d;
    EXPECT_FALSE(Read(&d));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), QETPlatform::ErrorCode::StreamClosed);
    // Seeking back works again.
    EXPECT_EQ(pump.Seek(100.0), ErrorCode::None);
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 2);
}

TEST_F(SeekFixture, EntryOffsetOutsideTheFileMovesNothing) {
    InstallIndex([](int k) { return k == 5; });
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    EXPECT_EQ(pump.SkipVideo(120.0), ErrorCode::None);
    int restarts = Restarts();
    // The entry before 2500 is entry 5 at 2400, whose offset is past the file. The call has to
    // fail before it touches the parser, the time or the reader.
    EXPECT_EQ(pump.RepositionBefore(2500.0), QETPlatform::ErrorCode::Busy);
    EXPECT_EQ(Restarts(), restarts);
    EXPECT_DOUBLE_EQ(state.currentTime, 120.0);
    auto* reader = static_cast<QETDelivery::CFileReader*>(pump.FileReader());
    // The small file had been read to its end by then, so a reader moved towards an entry would
    // show another position.
    EXPECT_EQ(reader->Position(), reader->GetSize()) << "the file reader stays where it stood";
    // Neighbouring entries still work.
    EXPECT_EQ(pump.Seek(2000.0), ErrorCode::None);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 50);
}

TEST_F(SeekFixture, AFailedRepositionKeepsThePendingSample) {
    InstallIndex([](int k) { return k == 5; });
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    EXPECT_EQ(pump.SkipVideo(130.0), ErrorCode::None);  // frame 3 pending, 30 ms of it left
    ASSERT_NE(pump.PendingSample(), nullptr);
    // Mode 1 makes the next seek go straight for an entry, so the bad offset is met while part of
    // frame 3 is still pending. That part must outlive the failure.
    state.seekMode = 1;
    EXPECT_EQ(pump.Seek(2500.0), QETPlatform::ErrorCode::Busy);  // entry 5 lies outside the file
    EXPECT_DOUBLE_EQ(state.currentTime, 130.0);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 3);
    EXPECT_DOUBLE_EQ(d.stamp, 130.0);
    EXPECT_DOUBLE_EQ(d.duration, 30.0);
}

TEST_F(SeekFixture, NegativeTimesAndTimesWithinAMicrosecondOfAFrame) {
    struct Case {
        double t;
        int frame;
        double stamp;
    };
    // Negative times count as 0. A time within 1e-6 ms of a frame's start is taken as that start,
    // so rounding can't leave a sliver of the frame before. In the last row 0.001 ms of frame 4
    // remains and is delivered.
    const Case cases[] = {
        {-50.0, 0, 0.0},
        {-1e-300, 0, 0.0},
        {200.0 - 1e-9, 5, 200.0},         // within 1e-6 ms of frame 5's start: frame 5
        {200.0 + 1e-9, 5, 200.0},         // the same time
        {200.0 - 1e-3, 4, 200.0 - 1e-3},  // a microsecond is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(pump.Seek(1000.0), ErrorCode::None);  // somewhere else first
        EXPECT_EQ(pump.Seek(c.t), ErrorCode::None);
        Delivered d;
        ASSERT_TRUE(Read(&d));
        EXPECT_EQ(FrameNumber(d.bytes), c.frame);
        // The tolerance is far below 1e-9, so a stamp of 200 - 1e-9 fails where exactly 200 is
        // wanted.
        EXPECT_NEAR(d.stamp, c.stamp, 1e-12);
        EXPECT_NEAR(d.stamp + d.duration, (c.frame + 1) * 40.0, 1e-9);
    }
}

TEST_F(SeekFixture, NoCompleteIndexIsBusy) {
    index.complete = false;
    // Even time 0, which the first entry would serve, is refused until the index is complete.
    EXPECT_EQ(pump.RepositionAtOrAfter(0.0), QETPlatform::ErrorCode::Busy);
}

TEST_F(SeekFixture, NothingMovesWhileClosed) {
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    // With the stream marked closed, both calls return None without acting, so callers can't tell
    // from the result that nothing moved.
    state.opened = 0;
    int restarts = Restarts();
    EXPECT_EQ(pump.Seek(2000.0), ErrorCode::None);
    EXPECT_EQ(pump.SkipVideo(100.0), ErrorCode::None);
    EXPECT_EQ(Restarts(), restarts);
    EXPECT_DOUBLE_EQ(state.currentTime, 0.0);
}

TEST_F(SeekFixture, SkipSpans) {
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    EXPECT_EQ(pump.SkipVideo(0.0), ErrorCode::None);
    // A zero or negative span is accepted and does nothing; the time can't be moved back this way.
    EXPECT_EQ(pump.SkipVideo(-5.0), ErrorCode::None);
    EXPECT_DOUBLE_EQ(state.currentTime, 0.0);
    EXPECT_EQ(pump.SkipVideo(80.0), ErrorCode::None);  // two whole frames
    EXPECT_DOUBLE_EQ(state.currentTime, 80.0);
    EXPECT_EQ(pump.PendingSample(), nullptr);
    EXPECT_EQ(pump.SkipVideo(15.0), ErrorCode::None);
    auto* part = dynamic_cast<fakes::Frame*>(pump.PendingSample());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(FrameNumber(part->bytes), 2);
    EXPECT_DOUBLE_EQ(state.currentTime, 95.0);
    EXPECT_DOUBLE_EQ(part->duration, 25.0);
    EXPECT_DOUBLE_EQ(part->stamp, 95.0) << "what is left of the frame starts at the target";
    EXPECT_EQ(pump.SkipVideo(25.0), ErrorCode::None);  // the rest of that frame exactly
    EXPECT_EQ(pump.PendingSample(), nullptr);
    EXPECT_DOUBLE_EQ(state.currentTime, 120.0);
    // The span runs past the end, so the skip stops there: the time stays at 4800 and the result
    // says the stream is over.
    EXPECT_EQ(pump.SkipVideo(1e9), ErrorCode::StreamClosed);
    EXPECT_DOUBLE_EQ(state.currentTime, kFrames * 40.0);
    Delivered d;
    EXPECT_FALSE(Read(&d));
}

TEST_F(SeekFixture, MarkedSampleMovesItsStampWhenShortened) {
    state.seekMode = 1;
    EXPECT_EQ(pump.Seek(1000.0), ErrorCode::None);  // entry 2 at 960
    // Shortening must move the stamp along with the duration, 960 + 10 and 40 - 10, and leave the
    // marker as it was.
    EXPECT_EQ(pump.SkipVideo(10.0), ErrorCode::None);
    auto* part = dynamic_cast<fakes::Frame*>(pump.PendingSample());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->marker, -1);
    EXPECT_DOUBLE_EQ(part->stamp, 970.0);
    EXPECT_DOUBLE_EQ(part->duration, 30.0);
}

TEST_F(SeekFixture, CompressedSeeksNeverDecode) {
    state.compressedMode = 1;
    EXPECT_EQ(pump.Seek(1234.0), ErrorCode::None);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(FrameNumber(d.bytes), 30);
    const auto& calls = fakes::TheJournal().calls;
    // Counted over the whole journal, so neither the seek nor the read after it may have made a
    // "drain" call.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "drain"), 0);
}

}  // namespace
