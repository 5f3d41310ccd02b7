// The timing decoder gives out what the video decoder gives out: for the same
// frames with the same flags, the same pictures (their time stamps, serials
// and durations) in the same order, on encoder output and conformance streams,
// from the start, after a reset at each entry, and with B-pictures passed
// over at random; and on a stream without intra pictures, decoded from its
// start without waiting for one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "media/PictureSerial.h"
#include "media/StreamParser.h"
#include "media/TimingDecoder.h"
#include "media/VideoDecoder.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/StreamEdits.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace media_test;
using QETMedia::MakeComObject;

// One PutFrame: the frame's index among the parsed frames and its flags;
// a negative index resets the decoder.
using Step = std::pair<long, LONG>;

// Each frame is stamped with its index and given the serial kSerialBase +
// index: a picture carries both of the frame that started it.
constexpr std::uint64_t kSerialBase = 1000;

// The pictures the decoder gives out, each as (time stamp, duration).
std::vector<std::pair<double, double>> GivenOut(IVideoDecoder* decoder, const std::vector<ParsedFrame>& frames,
                                                const std::vector<Step>& steps) {
    std::vector<std::pair<double, double>> out;
    const auto collect = [&] {
        for (;;) {
            ComPtr<IUnknown> picture;
            decoder->GetPicture(picture.put());
            if (!picture) return;
            ComPtr<IMediaData> data;
            EXPECT_EQ(picture->QueryInterface(IID_IMediaData, data.put_void()), S_OK);
            double stamp = -1, duration = -1;
            data->GetTimeStamp(&stamp);
            data->GetDuration(&duration);
            EXPECT_EQ(QETMedia::SerialOf(picture.get()), kSerialBase + static_cast<std::uint64_t>(stamp))
                << "the serial travels with the time stamp";
            out.emplace_back(stamp, duration);
        }
    };
    EXPECT_EQ(decoder->Start(), S_OK);
    for (const auto& [index, flags] : steps) {
        if (index < 0) {
            decoder->Reset();
            continue;
        }
        const ParsedFrame& f = frames[static_cast<std::size_t>(index)];
        ComPtr<IMediaData> data;
        EXPECT_EQ(f.object->QueryInterface(IID_IMediaData, data.put_void()), S_OK);
        data->SetTimeStamp(static_cast<double>(index));
        EXPECT_TRUE(QETMedia::GiveSerial(f.object.get(), kSerialBase + static_cast<std::uint64_t>(index)));
        decoder->PutFrame(flags, f.object.get());
        collect();
    }
    decoder->Drain();
    collect();
    return out;
}

// Frames with a sequence header and an intra picture: where a reader restarts.
bool StartsEntry(const ParsedFrame& f) {
    return f.type == 1 && f.bytes.size() > 4 && f.bytes[0] == 0 && f.bytes[1] == 0 && f.bytes[2] == 1 &&
           f.bytes[3] == 0xB3;
}

struct Stream {
    std::string path;
    bool noWait;  // no intra picture: decoded from the first without waiting
};

TEST(TimingDecoder, GivesOutWhatTheVideoDecoderGivesOut) {
    std::vector<Stream> streams;
    for (const char* name : {"mpeg2_pal_open", "mpeg2_pal_closed", "mpeg2_interlaced", "mpeg2_no_b", "mpeg1_cif",
                             "mpeg2enc_pulldown", "mpeg2_long_gop"})
        streams.push_back({qet_test::TestStream(name), false});
    for (const char* file : {"conf-sony-ct1.m2v", "conf-tcela-8-fp-dp.m2v", "conf-walken-repeat-sequence-aspect.m2v"})
        if (const std::string path = qet_test::CorpusStream(file); !path.empty()) streams.push_back({path, false});
    const std::string noIntra = qet_test::TempDir() + "/no_intra.m2v";
    qet_test::WriteFileBytes(
        noIntra, qet_test::IntraCodedAsPredictive(qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_ntsc"))));
    streams.push_back({noIntra, true});
    for (const auto& [path, noWait] : streams) {
        SCOPED_TRACE(path);
        ComPtr<QETMedia::StreamParser> parser = MakeComObject<QETMedia::StreamParser>();
        const std::vector<ParsedFrame> frames =
            ParseAll(parser.get(), qet_test::ReadFileBytes(path), FixedSplit(10240));
        ASSERT_GT(frames.size(), 4u);
        ComPtr<IUnknown> format;
        parser->GetFormat(0, format.put());
        ASSERT_TRUE(format);

        std::vector<std::vector<Step>> plans;
        std::vector<Step> whole;
        for (long i = 0; i < static_cast<long>(frames.size()); ++i)
            whole.push_back({i, noWait ? QETMedia::kPutFrameNoWait : 0});
        plans.push_back(whole);
        // A reset at every entry, reading a few frames on each time, the
        // leading B-pictures passed over as the reader passes them.
        std::vector<Step> entries;
        for (long i = 0; i < static_cast<long>(frames.size()); ++i) {
            if (!StartsEntry(frames[i])) continue;
            entries.push_back({-1, 0});
            for (long k = i; k < std::min<long>(i + 9, static_cast<long>(frames.size())); ++k)
                entries.push_back({k, frames[k].type == 3 && k < i + 3 ? QETMedia::kPutFrameDiscard : 0});
        }
        plans.push_back(entries);
        std::mt19937 rng(5);
        std::vector<Step> random;
        for (long i = 0; i < static_cast<long>(frames.size()); ++i)
            random.push_back({i, rng() % 3 == 0 ? QETMedia::kPutFrameDiscard : 0});
        plans.push_back(random);

        for (std::size_t p = 0; p < plans.size(); ++p) {
            SCOPED_TRACE("plan " + std::to_string(p));
            ComPtr<QETMedia::VideoDecoder> video = MakeComObject<QETMedia::VideoDecoder>(1);
            ASSERT_EQ(video->SetInputFormat(format.get()), S_OK);
            ComPtr<QETMedia::TimingDecoder> timing = MakeComObject<QETMedia::TimingDecoder>();
            ASSERT_EQ(timing->SetInputFormat(format.get()), S_OK);
            auto want = GivenOut(video.get(), frames, plans[p]);
            const auto got = GivenOut(timing.get(), frames, plans[p]);
            // Without an intra picture libavcodec gives its first picture
            // out twice (the second time concealed); the reader's timeline
            // takes it once.
            want.erase(std::unique(want.begin(), want.end()), want.end());
            if (p == 0) {
                ASSERT_FALSE(want.empty());
            }
            EXPECT_EQ(got, want);
        }
    }
}

}  // namespace
