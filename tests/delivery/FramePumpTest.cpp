#include <gtest/gtest.h>

#include <algorithm>

#include "tests/delivery/PumpFixture.h"

namespace {

using pumptest::NumberedFrames;
using pumptest::PumpFixture;
using QETDelivery::CFramePump;
using QETDelivery::DeliveryState;
using QETPlatform::ErrorCode;

std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", i);
    return name;
}

// Every frame of the stream, once, in order, for both delivery modes and for
// streams that end mid-piece, on a piece boundary, with or without a final
// delimiter.
struct StreamCase {
    const char* label;
    int frames;
    bool openEnd;
    bool compressed;
};

class EveryFrameTest : public PumpFixture, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(EveryFrameTest, DeliversEveryFrameOnceInOrderThenNull) {
    const StreamCase& c = GetParam();
    std::string stream = NumberedFrames(c.frames, c.openEnd);
    Open(stream);
    state.compressedMode = c.compressed ? 1 : 0;

    auto all = ReadAll();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(c.frames));
    double t = 0.0;
    for (int i = 0; i < c.frames; ++i) {
        std::string expected = i == 0 ? "S" : "";
        expected += Name(i);
        if (i + 1 < c.frames || !c.openEnd) expected += '|';
        EXPECT_EQ(all[i].bytes, expected) << i;
        EXPECT_DOUBLE_EQ(all[i].time, t);
        EXPECT_DOUBLE_EQ(all[i].stamp, t) << "stamped with the current time at delivery";
        t += 40.0;
    }
    EXPECT_DOUBLE_EQ(state.currentTime, t);

    // The end stays the end, and the time stays put.
    Delivered d;
    EXPECT_FALSE(Read(&d));
    EXPECT_FALSE(Read(&d));
    EXPECT_DOUBLE_EQ(state.currentTime, t);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), QETPlatform::ErrorCode::StreamClosed);
    EXPECT_TRUE(std::all_of(reported.begin(), reported.end(),
                            [](QETPlatform::ErrorCode code) { return code == QETPlatform::ErrorCode::StreamClosed; }));
    const auto& calls = fakes::TheJournal().calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "eos"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "drain"), c.compressed ? 0 : 1);
}

// 6 bytes per frame ("f0000|"), plus the leading 'S': 1 + 6n bytes.
INSTANTIATE_TEST_SUITE_P(Streams, EveryFrameTest,
                         ::testing::Values(StreamCase{"tiny_compressed", 1, true, true},
                                           StreamCase{"tiny_decoded", 1, true, false},
                                           StreamCase{"pieces_open_compressed", 5000, true, true},
                                           StreamCase{"pieces_open_decoded", 5000, true, false},
                                           StreamCase{"pieces_closed_decoded", 5000, false, false},
                                           // 1 + 6 * 5119 + 5 = 30720: three whole pieces
                                           StreamCase{"piece_multiple_decoded", 5120, true, false},
                                           StreamCase{"piece_multiple_compressed", 5120, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PumpFixture, ReadsOnlyAsFarAsTheNextFrameNeeds) {
    Open(NumberedFrames(5000, true));
    state.compressedMode = 1;
    auto& sizes = fakes::TheJournal().bufferSizes;
    ASSERT_EQ(sizes.size(), 1u) << "the format search read one piece";
    Delivered d;
    for (int i = 0; i < 1700; ++i) ASSERT_TRUE(Read(&d));  // 1700 * 6 < 10240
    EXPECT_EQ(sizes.size(), 1u);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Read(&d));
    EXPECT_EQ(sizes.size(), 2u);
    EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](LONG n) { return n == 10240; }));
}

TEST_F(PumpFixture, DecodedPicturesOfUnknownTimeLastTheirOwnDuration) {
    // Frames without a picture header have no place on the display clock:
    // each lasts what the decoder says, from where the timeline stands.  One
    // that lasts nothing would end where it starts: it is not shown.
    Open("Sa~5|b~0|c~2|d|");
    state.compressedMode = 0;
    auto all = ReadAll();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].bytes, "Sa~5|");
    EXPECT_EQ(all[1].bytes, "c~2|");
    EXPECT_EQ(all[2].bytes, "d|");
    const double times[] = {0.0, 50.0, 70.0}, durations[] = {50.0, 20.0, 40.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(all[i].time, times[i]) << i;
        EXPECT_DOUBLE_EQ(all[i].stamp, times[i]) << i;
        EXPECT_DOUBLE_EQ(all[i].duration, durations[i]) << i;
    }
    EXPECT_DOUBLE_EQ(state.currentTime, 110.0);
}

TEST_F(PumpFixture, CompressedFramesAreTimedByTheirCountInStreamOrder) {
    // Compressed frames are not reordered: frame k runs over [kF, (k+1)F),
    // with F the frame duration of the rate (25 fps until one is known),
    // whatever the parser says a frame lasts.
    Open("Sa~5|b~0|c~2|d|");
    state.compressedMode = 1;
    auto all = ReadAll();
    ASSERT_EQ(all.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(all[i].time, 40.0 * i) << i;
        EXPECT_DOUBLE_EQ(all[i].stamp, 40.0 * i) << i;
        EXPECT_DOUBLE_EQ(all[i].duration, 40.0) << i;
    }
    EXPECT_DOUBLE_EQ(state.currentTime, 160.0);
}

TEST_F(PumpFixture, CompressedStampOnlyWhenIndicatorIsOne) {
    Open("Sa|b|c|");
    state.compressedMode = 1;
    // Take the frame the pump made, change its indicator, and deliver it.
    ASSERT_EQ(pump.PullSample(), QETPlatform::ErrorCode::None);
    auto* frame = dynamic_cast<fakes::Frame*>(pump.PendingSample());
    ASSERT_NE(frame, nullptr);
    frame->indicator = 0;
    frame->stamp = 1234.0;
    Delivered d;
    ASSERT_TRUE(Read(&d));
    EXPECT_DOUBLE_EQ(d.stamp, 1234.0);  // left as the parser made it
    EXPECT_DOUBLE_EQ(d.duration, 40.0);
    EXPECT_DOUBLE_EQ(state.currentTime, 40.0);
    ASSERT_TRUE(Read(&d));
    EXPECT_DOUBLE_EQ(d.stamp, 40.0);  // indicator 1: the current time
    EXPECT_DOUBLE_EQ(state.currentTime, 80.0);
}

// A fake frame holding an MPEG picture header of the given type and
// temporal reference, then a label.
std::string PictureFrame(unsigned type, unsigned tr, const std::string& label) {
    const unsigned char header[] = {0x00,
                                    0x00,
                                    0x01,
                                    0x00,
                                    static_cast<unsigned char>(tr >> 2),
                                    static_cast<unsigned char>(((tr & 3) << 6) | (type << 3)),
                                    0xFF,
                                    0xF8};
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + label + "|";
}

// I2 B0 B1 P5 B3 B4 P8 B6 B7 in stream order, an open group without headers.
std::string OpenGroupStream() {
    std::string s = "S";
    const struct {
        unsigned type, tr;
        const char* label;
    } frames[] = {{1, 2, "i2"}, {3, 0, "b0"}, {3, 1, "b1"}, {2, 5, "p5"}, {3, 3, "b3"},
                  {3, 4, "b4"}, {2, 8, "p8"}, {3, 6, "b6"}, {3, 7, "b7"}};
    for (const auto& f : frames) s += PictureFrame(f.type, f.tr, f.label);
    return s;
}

std::string LabelOf(const std::string& bytes) { return bytes.substr(bytes.size() - 3, 2); }

TEST_F(PumpFixture, DecodedPicturesAreTimedByTheDisplayClock) {
    // The B-pictures before the first reference after the I have nothing to
    // be predicted from: passed to the decoder to be discarded.  The others
    // come out in display order, each one frame (40 ms) from the I on.
    Open(OpenGroupStream());
    state.compressedMode = 0;
    auto all = ReadAll();
    const char* order[] = {"i2", "b3", "b4", "p5", "b6", "b7", "p8"};
    ASSERT_EQ(all.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LabelOf(all[i].bytes), order[i]);
        EXPECT_EQ(all[i].time, 40.0 * i);
        EXPECT_EQ(all[i].stamp, 40.0 * i);
        EXPECT_EQ(all[i].duration, 40.0);
    }
    EXPECT_EQ(state.currentTime, 280.0);
    const auto& calls = fakes::TheJournal().calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "put discard 1"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "put discard 2"), 1);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("put", 0) == 0; }),
              2);
}

TEST_F(PumpFixture, CompressedPicturesStayInStreamOrder) {
    Open(OpenGroupStream());
    state.compressedMode = 1;
    auto all = ReadAll();
    const char* order[] = {"i2", "b0", "b1", "p5", "b3", "b4", "p8", "b6", "b7"};
    ASSERT_EQ(all.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LabelOf(all[i].bytes), order[i]);
        EXPECT_EQ(all[i].stamp, 40.0 * i);
        EXPECT_EQ(all[i].duration, 40.0);
    }
    EXPECT_EQ(state.currentTime, 360.0);
}

TEST_F(PumpFixture, SampleOfTheOtherModeIsDroppedOnce) {
    Open("Sa|b|c|d|");
    state.compressedMode = 1;
    ASSERT_EQ(pump.PullSample(), QETPlatform::ErrorCode::None);
    ASSERT_NE(pump.PendingSample(), nullptr);
    state.compressedMode = 0;
    Delivered d;
    EXPECT_FALSE(Read(&d)) << "a compressed frame pending in decoded mode gives a null frame";
    EXPECT_EQ(pump.PendingSample(), nullptr);
    EXPECT_DOUBLE_EQ(state.currentTime, 0.0);
    ASSERT_TRUE(Read(&d));
    EXPECT_EQ(d.bytes, "b|");
}

TEST_F(PumpFixture, NoParserOrFileReaderIsAMemoryError) {
    DeliveryState bare;
    fakes::FakeIndex none;
    CFramePump empty(bare, none);
    ComPtr<IUnknown> frame;
    EXPECT_EQ(empty.PumpParsedFrame(frame.put()), QETPlatform::ErrorCode::Memory);
    EXPECT_FALSE(frame);
    ComPtr<IUnknown> video;
    EXPECT_EQ(empty.ReadVideo(video.put()), QETPlatform::ErrorCode::Memory);
    EXPECT_FALSE(video);
}

TEST_F(PumpFixture, MissingBufferStopsThePump) {
    Open(NumberedFrames(5000, true));
    state.compressedMode = 1;
    QETMedia::SetComponentFactory(CLSID_MediaBuffer, {});
    int delivered = 0;
    Delivered d;
    while (delivered < 6000 && Read(&d)) ++delivered;
    EXPECT_LT(delivered, 5000);
    EXPECT_EQ(reported.back(), QETPlatform::ErrorCode::Memory);
    EXPECT_EQ(std::count(fakes::TheJournal().calls.begin(), fakes::TheJournal().calls.end(), "eos"), 0)
        << "a missing buffer is not the end of the file";
}

TEST_F(PumpFixture, ChainSetupOrderAndParameters) {
    Open("Sa|");
    // The decoder is made and given its format; it starts with its first frame.
    EXPECT_EQ(fakes::TheJournal().Joined(), "restart,mode 2,select -1,param CopyDataOnSend=11:0,input");
    EXPECT_EQ(fakes::TheJournal().parsersMade, 1);
    EXPECT_EQ(fakes::TheJournal().decodersMade, 1);
    // A second CreateDecoder keeps the decoder.
    EXPECT_EQ(pump.CreateDecoder(), QETPlatform::ErrorCode::None);
    EXPECT_EQ(fakes::TheJournal().decodersMade, 1);
}

class NoParametersFixture : public PumpFixture {
protected:
    NoParametersFixture()
        : PumpFixture([] {
              fakes::ParserOptions o;
              o.answersParameters = false;
              return o;
          }()) {}
};

TEST_F(NoParametersFixture, ParserWithoutParametersIsStillSetUp) {
    Open("Sa|");
    EXPECT_EQ(fakes::TheJournal().Joined(), "restart,mode 2,select -1,input");
}

TEST_F(PumpFixture, ComponentsNotInstalled) {
    QETMedia::SetComponentFactory(CLSID_StreamParser, {});
    EXPECT_EQ(pump.CreateParser(), QETPlatform::ErrorCode::NotInstalled);
    EXPECT_EQ(pump.Parser(), nullptr);
    QETMedia::SetComponentFactory(CLSID_VideoDecoder, {});
    EXPECT_EQ(pump.CreateDecoder(), QETPlatform::ErrorCode::NotInstalled);
    EXPECT_EQ(pump.Decoder(), nullptr);
}

TEST_F(PumpFixture, ReleaseAllLeavesNothing) {
    Open("Sa|b|");
    EXPECT_EQ(pump.PullSample(), ErrorCode::None);
    ASSERT_NE(pump.PendingSample(), nullptr);
    pump.ReleaseAll();
    EXPECT_EQ(pump.Format(), nullptr);
    EXPECT_EQ(pump.FileReader(), nullptr);
    EXPECT_EQ(pump.Parser(), nullptr);
    EXPECT_EQ(pump.Decoder(), nullptr);
    EXPECT_EQ(pump.PendingSample(), nullptr);
}

}  // namespace
