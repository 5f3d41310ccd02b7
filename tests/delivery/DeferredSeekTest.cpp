// The opening's seek that pulls nothing: SeekDeferred(0) followed by any
// member delivers, moves and reports as Seek(0) followed by the same member,
// and a decoder that nothing needed never starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/delivery/PumpFixture.h"

namespace {

using pumptest::NumberedFrames;
using QETPlatform::ErrorCode;

// 8 entries of 12 frames (each 6 bytes after the leading 'S'), 40 ms each,
// from a time base of 80 ms.
struct Stream {
    static constexpr int kFrames = 96;
    static constexpr int kPerEntry = 12;
    static constexpr double kTimeBase = 80.0;
};

class DeferredSeekFixture : public pumptest::PumpFixture {
protected:
    void OpenStream() {
        Index(false);
        Open(NumberedFrames(Stream::kFrames, false), Stream::kFrames * 40.0);
        state.timeBase = Stream::kTimeBase;
    }

    // Entries every kPerEntry frames, with picture numbers; all of them past
    // the end of the file when outside (no reposition can be made).
    void Index(bool outside) {
        index = fakes::FakeIndex();
        index.duration = Stream::kFrames * 40.0;
        index.lookupEnd = 500.0 * (Stream::kFrames * 40 / 500 + 1);
        for (int k = 0; k < Stream::kFrames / Stream::kPerEntry; ++k) {
            const int first = Stream::kPerEntry * k;
            index.entries.push_back({outside ? 1000000 + k : 1 + 6 * first, Stream::kTimeBase + 40.0 * first});
            index.numbers.push_back(first);
        }
        index.numbers.push_back(Stream::kFrames);
    }

    int Starts() const {
        const auto& calls = fakes::TheJournal().calls;
        return static_cast<int>(std::count(calls.begin(), calls.end(), "start"));
    }

    // What a run shows: each delivery, the time after it, the codes met.
    struct Run {
        std::vector<std::string> lines;
        std::vector<ErrorCode> codes;
    };

    using Step = std::function<ErrorCode(QETDelivery::CFramePump&)>;

    // From a fresh opening (the mode set first), the first positioning
    // deferred or not, then the steps, then `reads` deliveries.
    Run RunFromOpening(bool deferred, LONG mode, const std::vector<Step>& steps, int reads) {
        pump.ReleaseAll();
        state.currentTime = 0.0;
        state.compressedMode = 0;
        state.seekMode = 0;
        OpenStream();
        state.compressedMode = mode;
        Run run;
        run.codes.push_back(deferred ? pump.SeekDeferred(0.0) : pump.Seek(0.0));
        for (const Step& step : steps) {
            run.codes.push_back(step(pump));
            run.lines.push_back("time " + std::to_string(state.currentTime));
        }
        // Deliveries in whatever mode the steps left.
        for (int i = 0; i < reads; ++i) {
            ComPtr<IUnknown> video;
            run.codes.push_back(pump.ReadVideo(video.put()));
            std::string line = "null";
            ComPtr<IMediaData> data;
            if (video && SUCCEEDED(video.As(IID_IMediaData, &data)) && data) {
                auto* frame = dynamic_cast<fakes::Frame*>(data.get());
                line = frame ? frame->bytes + " " + std::to_string(frame->stamp) + " " + std::to_string(frame->duration)
                             : "foreign";
            }
            run.lines.push_back(line + " at " + std::to_string(state.currentTime));
        }
        return run;
    }

    void ExpectSame(const char* what, LONG mode, const std::vector<Step>& steps, int reads = 30) {
        SCOPED_TRACE(what);
        const Run now = RunFromOpening(false, mode, steps, reads);
        const Run later = RunFromOpening(true, mode, steps, reads);
        EXPECT_EQ(later.lines, now.lines);
        // The codes the first positioning met come with the step that pulls.
        std::vector<ErrorCode> nowCodes = now.codes, laterCodes = later.codes;
        EXPECT_EQ(std::count(laterCodes.begin(), laterCodes.end(), ErrorCode::StreamClosed),
                  std::count(nowCodes.begin(), nowCodes.end(), ErrorCode::StreamClosed));
        EXPECT_EQ(laterCodes.back(), nowCodes.back());
    }
};

TEST_F(DeferredSeekFixture, PositionsWithoutPullingOrStartingTheDecoder) {
    OpenStream();
    state.currentTime = 777.0;
    EXPECT_EQ(pump.SeekDeferred(0.0), ErrorCode::None);
    EXPECT_DOUBLE_EQ(state.currentTime, 0.0);
    EXPECT_EQ(pump.PendingSample(), nullptr);
    EXPECT_EQ(Starts(), 0);
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(d.bytes, "f0000|");
    EXPECT_EQ(Starts(), 1) << "the first frame to decode starts the decoder";
    ReadAll();
    EXPECT_EQ(Starts(), 1);
}

TEST_F(DeferredSeekFixture, CompressedReadingNeverStartsTheDecoder) {
    OpenStream();
    state.compressedMode = 1;
    EXPECT_EQ(pump.SeekDeferred(0.0), ErrorCode::None);
    EXPECT_EQ(ReadAll().size(), static_cast<std::size_t>(Stream::kFrames));
    EXPECT_EQ(pump.Seek(2000.0), ErrorCode::None);
    EXPECT_EQ(pump.SkipVideo(300.0), ErrorCode::None);
    EXPECT_EQ(ReadAll().size(), static_cast<std::size_t>(Stream::kFrames - 57));
    EXPECT_EQ(Starts(), 0);
}

TEST_F(DeferredSeekFixture, EveryMemberAfterwardsSeesWhatAnImmediateSeekLeaves) {
    using P = QETDelivery::CFramePump;
    const auto seek = [](double t) { return Step([t](P& p) { return p.Seek(t); }); };
    const auto skip = [](double t) { return Step([t](P& p) { return p.SkipVideo(t); }); };
    for (LONG mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ExpectSame("read", mode, {});
        ExpectSame("skip", mode, {skip(130.0)});
        ExpectSame("short exact seek: reads on", mode, {seek(300.0)});
        ExpectSame("far seek: repositions", mode, {seek(3000.0)});
        ExpectSame("seek back to 0", mode, {seek(0.0)});
        ExpectSame("seek past the end", mode, {seek(99999.0)}, 3);
        ExpectSame("picture ahead", mode, {Step([](P& p) {
                       bool moved = false;
                       return p.SeekPicture(5, &moved);
                   })});
        ExpectSame("picture in a later entry", mode, {Step([](P& p) {
                       bool moved = false;
                       return p.SeekPicture(40, &moved);
                   })});
        ExpectSame("next picture's start", mode, {Step([](P& p) {
                       double start = 0.0;
                       bool known = false;
                       const ErrorCode code = p.NextPictureStart(&start, &known);
                       return known && start == 0.0 ? code : ErrorCode::Unexpected;
                   })});
        ExpectSame("key-frame seek", mode,
                   {Step([this](P&) {
                        state.seekMode = 1;
                        return ErrorCode::None;
                    }),
                    seek(1000.0)});
    }
}

TEST_F(DeferredSeekFixture, ThePrimingKeepsTheModeOfTheOpening) {
    // Opened for decoded pictures, switched to compressed frames before the
    // first read: the first sample is a decoded one, which a compressed read
    // drops with one null frame, as after an immediate seek.
    const auto compressed = Step([this](QETDelivery::CFramePump&) {
        state.compressedMode = 1;
        return ErrorCode::None;
    });
    ExpectSame("decoded, then compressed", 0, {compressed});
    const Run run = RunFromOpening(true, 0, {compressed}, 2);
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[1].substr(0, 4), "null");
    EXPECT_NE(run.lines[2].substr(0, 4), "null");
}

TEST_F(DeferredSeekFixture, AFailedRepositionAfterTheOpeningKeepsItsFirstSample) {
    // The entries move outside the file after the opening: the later seek
    // cannot reposition, and the reader stays where the opening put it.
    const auto outside = Step([this](QETDelivery::CFramePump&) {
        Index(true);
        return ErrorCode::None;
    });
    for (LONG mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ExpectSame("far seek", mode, {outside, Step([](QETDelivery::CFramePump& p) { return p.Seek(3000.0); })});
        ExpectSame("key-frame seek", mode, {outside, Step([this](QETDelivery::CFramePump& p) {
                                                state.seekMode = 1;
                                                return p.Seek(3000.0);
                                            })});
    }
}

}  // namespace
