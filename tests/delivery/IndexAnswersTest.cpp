// The pump over index answers that a real index gives only in passing or not
// at all: an index that is not complete yet, or completes later, one without
// entries, and picture numbers that promise more than the file holds.
// 120 frames of 40 ms, entries every 12 frames, time base 80 ms.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/delivery/PumpFixture.h"

namespace {

using QETPlatform::ErrorCode;

constexpr int kFrames = 120;
constexpr int kPerEntry = 12;
constexpr double kTimeBase = 80.0;

class IndexAnswers : public pumptest::PumpFixture {
protected:
    void SetUp() override {
        Open(pumptest::NumberedFrames(kFrames, false), kFrames * 40.0);
        state.timeBase = kTimeBase;
        index.complete = true;
        index.duration = kFrames * 40.0;
        for (int k = 0; k < kFrames / kPerEntry; ++k)
            index.entries.push_back({1 + 6 * kPerEntry * k, kTimeBase + 480.0 * k});
    }

    void NumberEveryFrame(std::int64_t count) {
        index.numbers.clear();
        for (int k = 0; k < kFrames / kPerEntry; ++k) index.numbers.push_back(kPerEntry * k);
        index.numbers.push_back(count);
    }

    int Restarts() const {
        const auto& calls = fakes::TheJournal().calls;
        return static_cast<int>(std::count(calls.begin(), calls.end(), "restart"));
    }

    // The frame number of the next ReadVideo, -1 for a null frame.
    int NextFrame() {
        Delivered d;
        if (!Read(&d)) return -1;
        return std::stoi(d.bytes.substr(d.bytes.find('f') + 1, 4));
    }
};

TEST_F(IndexAnswers, AnIncompleteIndexIsNotAskedAndNothingRestarts) {
    index.complete = false;
    NumberEveryFrame(kFrames);
    const int restarts = Restarts();
    // Exact seeks ahead read on from where the pump stands; one behind stays.
    EXPECT_EQ(pump.Seek(2000.0), ErrorCode::Busy);
    EXPECT_DOUBLE_EQ(state.currentTime, 2000.0);
    EXPECT_EQ(NextFrame(), 50);
    EXPECT_EQ(pump.Seek(1000.0), ErrorCode::Busy);
    EXPECT_DOUBLE_EQ(state.currentTime, 2040.0);
    EXPECT_EQ(NextFrame(), 51);
    // A fast seek does not read on.
    state.seekMode = 1;
    EXPECT_EQ(pump.Seek(3000.0), ErrorCode::Busy);
    EXPECT_DOUBLE_EQ(state.currentTime, 2080.0);
    bool moved = true;
    EXPECT_EQ(pump.SeekPicture(10, &moved), ErrorCode::None);
    EXPECT_FALSE(moved);
    EXPECT_EQ(NextFrame(), 52);
    EXPECT_EQ(Restarts(), restarts);
    EXPECT_EQ(index.entryQuestions, 0) << "entries of an incomplete index are not to be trusted";
}

TEST_F(IndexAnswers, TheLaterOfTwoFailuresIsTheOneTold) {
    // The reposition cannot be made, then reading on runs out at the end.
    index.complete = false;
    EXPECT_EQ(pump.Seek(10000.0), ErrorCode::StreamClosed);
    EXPECT_DOUBLE_EQ(state.currentTime, kFrames * 40.0);
}

TEST_F(IndexAnswers, AnIndexThatCompletesLaterServesTheNextSeek) {
    state.seekMode = 1;
    index.complete = false;
    EXPECT_EQ(pump.Seek(1000.0), ErrorCode::Busy);
    EXPECT_DOUBLE_EQ(state.currentTime, 0.0);
    index.complete = true;
    EXPECT_EQ(pump.Seek(1000.0), ErrorCode::None);
    EXPECT_DOUBLE_EQ(state.currentTime, 960.0) << "the entry before 1000 ms";
    EXPECT_EQ(NextFrame(), 24);
}

TEST_F(IndexAnswers, WithoutEntriesTheFileIsReadFromItsFirstByte) {
    index.entries.clear();
    EXPECT_EQ(pump.SkipVideo(200.0), ErrorCode::None);
    const int restarts = Restarts();
    // Backward: a restart at byte 0, whose first picture is at the time base.
    EXPECT_EQ(pump.Seek(0.0), ErrorCode::None);
    EXPECT_EQ(Restarts(), restarts + 1);
    EXPECT_DOUBLE_EQ(state.currentTime, 0.0);
    EXPECT_EQ(pump.NextPictureNumber(), -1) << "no entry, no picture number";
    EXPECT_EQ(NextFrame(), 0);
    // Far ahead: from byte 0 again, read on to the time.
    EXPECT_EQ(pump.Seek(1010.0), ErrorCode::None);
    EXPECT_EQ(Restarts(), restarts + 2);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_DOUBLE_EQ(d.stamp, 1010.0);
    EXPECT_DOUBLE_EQ(d.duration, 30.0);
}

TEST_F(IndexAnswers, PictureNumbersMoveByRestartOrByReadingOn) {
    NumberEveryFrame(kFrames);
    ASSERT_EQ(pump.Seek(0.0), ErrorCode::None);
    ASSERT_EQ(pump.NextPictureNumber(), 0);
    struct Case {
        std::int64_t n;
        bool moved;
        int restarts;  // added by the call
    } cases[] = {
        {5, true, 0},     // ahead, in the stretch being read
        {3, true, 1},     // behind: from its entry's start
        {30, true, 1},    // ahead, in a later entry: from that entry's start
        {119, true, 1},   // the last picture
        {120, false, 0},  // the count: no such picture
        {-1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const int restarts = Restarts();
        const std::int64_t before = pump.NextPictureNumber();
        bool moved = !c.moved;
        EXPECT_EQ(pump.SeekPicture(c.n, &moved), ErrorCode::None);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(Restarts() - restarts, c.restarts);
        if (!c.moved) {
            EXPECT_EQ(pump.NextPictureNumber(), before) << "nothing moved";
            continue;
        }
        EXPECT_EQ(pump.NextPictureNumber(), c.n);
        EXPECT_DOUBLE_EQ(state.currentTime, 40.0 * static_cast<double>(c.n));
        EXPECT_EQ(NextFrame(), c.n);
    }
}

TEST_F(IndexAnswers, PictureNumbersPromisingMoreThanTheFileHoldsEndAtTheEnd) {
    NumberEveryFrame(kFrames + 10);
    bool moved = false;
    EXPECT_EQ(pump.SeekPicture(kFrames + 5, &moved), ErrorCode::StreamClosed);
    EXPECT_TRUE(moved);
    EXPECT_DOUBLE_EQ(state.currentTime, kFrames * 40.0);
    EXPECT_EQ(NextFrame(), -1);
}

}  // namespace
