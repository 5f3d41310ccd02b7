// Reading whole streams through the reader: every picture once, in order,
// byte-identical to ffmpeg's decoding; compressed frames one per coded picture.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "tests/reader/DeliveryTestSupport.h"

namespace {

using namespace delivery_test;

// Runs whole streams through a reader and compares what comes out with references computed
// independently from the same file: MD5s of the decoded pictures, or the file's own bytes in
// compressed mode. The parameterized tests repeat this for each recipe name, while the later ones
// cover a corpus stream, a mode switch and the format queries. Each test builds its own reader, so
// no state passes between them; a mode wanted from the first sample is set before Open. Samples
// are then pulled until ReadVideo returns S_OK with a null pointer.
class EveryRecipeTest : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryRecipeTest, DecodedPicturesMatchFrameMd5) {
    std::string path = qet_test::TestStream(GetParam());
    auto expected = qet_test::FrameMd5s(path);
    ASSERT_FALSE(expected.empty());

    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    EXPECT_EQ(CurrentTime(reader), 0.0);
    auto frames = ReadToEnd(reader);
    // Stops here on a count mismatch, since the loop indexes expected by the position in frames.
    ASSERT_EQ(frames.size(), expected.size());
    // Running sum of the durations so far. Each picture must start exactly where the previous one
    // ended, so a gap or an overlap fails at the first picture it affects.
    double time = 0.0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].md5, expected[i]) << "picture " << i;
        EXPECT_DOUBLE_EQ(frames[i].time, time) << "picture " << i;
        // A zero duration would still satisfy the running sum while giving two pictures the same
        // start time.
        EXPECT_GT(frames[i].duration, 0.0);
        time += frames[i].duration;
    }
    // When the entries share one temporal-reference layout, the pictures fill
    // the indexed duration exactly.
    if (EntriesShareLayout(qet_test::ReadFileBytes(path), Entries(reader)))
        EXPECT_NEAR(time, VideoDuration(reader), 1e-6);
    else
        EXPECT_GE(VideoDuration(reader), time - 1e-6);

    // The end of the stream is S_OK with a null sample, not an error code. The second read shows
    // that this state persists, and the clock stays at the end of the last picture.
    ComPtr<IUnknown> after;
    EXPECT_EQ(reader->ReadVideo(after.put()), S_OK);
    EXPECT_FALSE(after);
    EXPECT_EQ(reader->ReadVideo(after.put()), S_OK);
    EXPECT_FALSE(after);
    EXPECT_NEAR(CurrentTime(reader), time, 1e-9);
}

// Counts the coded pictures (types 1 to 4) from offset on.
std::size_t CodedPictures(const std::vector<unsigned char>& bytes, std::size_t from) {
    std::size_t n = 0;
    // The coding type sits in the sixth byte from the start code, so a header cut off before that
    // byte is not counted.
    for (std::size_t i = from; i + 5 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0) {
            // A 10-bit temporal reference follows the start code, so its low two bits are on top
            // of this byte and the 3-bit type comes next. For example, 0xD0 >> 3 is 26, and 26 & 7
            // is 2, a P picture.
            int type = (bytes[i + 5] >> 3) & 7;
            if (type >= 1 && type <= 4) ++n;
        }
    return n;
}

TEST_P(EveryRecipeTest, CompressedFramesAreTheCodedPictures) {
    std::string path = qet_test::TestStream(GetParam());
    auto bytes = qet_test::ReadFileBytes(path);
    auto reader = reader_test::NewReader();
    ASSERT_EQ(reader->put_CompressedVideo(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Open(reader, path), S_OK);
    auto entries = Entries(reader);
    ASSERT_FALSE(entries.empty());

    std::vector<unsigned char> concatenated;
    double time = 0.0;
    std::size_t count = 0;
    for (;;) {
        // Sampled before the read, because reading advances the clock; it must equal the summed
        // durations of the frames already taken.
        double before = CurrentTime(reader);
        ComPtr<IUnknown> video;
        ASSERT_EQ(reader->ReadVideo(video.put()), S_OK);
        if (!video) break;
        ComPtr<ICompressedVideoFrame> frame;
        ASSERT_EQ(video.As(IID_ICompressedVideoFrame, &frame), S_OK);
        const BYTE* data = nullptr;
        LONG n = 0;
        frame->GetData(&data, &n);
        // Copied while the frame is still held, as both pointers are released at the end of each
        // pass.
        concatenated.insert(concatenated.end(), data, data + n);
        EXPECT_DOUBLE_EQ(before, time);
        double d = 0.0;
        frame->GetDuration(&d);
        time += d;
        ++count;
    }
    // Bytes ahead of the first entry are not delivered, so the picture count and the byte
    // comparison both start at its offset. With 1000 bytes and a first entry at 100, 900 bytes are
    // expected.
    std::size_t first = static_cast<std::size_t>(entries[0].offset);
    EXPECT_EQ(count, CodedPictures(bytes, first));
    EXPECT_EQ(concatenated.size(), bytes.size() - first) << "every byte from the first entry on, once";
    auto mismatch = std::mismatch(concatenated.begin(), concatenated.end(), bytes.begin() + first);
    EXPECT_EQ(mismatch.first, concatenated.end())
        << "first difference at byte " << (mismatch.first - concatenated.begin()) << " after the first entry";
}

// The recipe name becomes the test name suffix, so googletest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Recipes, EveryRecipeTest, ::testing::ValuesIn(qet_test::TestStreamNames()),
                         [](const auto& info) { return info.param; });

TEST(DeliveryConformanceTest, FieldPicturesPairIntoPicturesOnTheIndexTimeline) {
    // Field and frame pictures alternate; a field pair lasts two coded pictures.
    std::string path = qet_test::CorpusStream("conf-sony-ct1.m2v");
    QET_SKIP_WITHOUT_CORPUS(path);
    auto expected = qet_test::FrameMd5s(path);
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    auto frames = ReadToEnd(reader);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].md5, expected[i]) << i;
}

TEST(DeliveryMoreTest, ModeSwitchMidStreamDropsOneSample) {
    std::string path = qet_test::TestStream("mpeg2_pal_open");
    auto expected = qet_test::FrameMd5s(path);
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    Delivered d;
    ASSERT_TRUE(ReadOne(reader, &d));
    EXPECT_EQ(d.md5, expected[0]);
    // A shortened decoded sample is pending; in compressed mode it does not
    // answer the compressed interface and is dropped by one null frame.
    reader->SkipVideo(10.0);
    reader->put_CompressedVideo(VARIANT_TRUE);
    ComPtr<IUnknown> video;
    EXPECT_EQ(reader->ReadVideo(video.put()), S_OK);
    EXPECT_FALSE(video);
    // The switch costs a single read: the next one already yields a compressed frame.
    EXPECT_EQ(reader->ReadVideo(video.put()), S_OK);
    ComPtr<ICompressedVideoFrame> frame;
    EXPECT_EQ(video.As(IID_ICompressedVideoFrame, &frame), S_OK);
}

TEST(DeliveryMoreTest, FormatAndBitrate) {
    std::string path = qet_test::TestStream("mpeg2_pal_open");
    auto bytes = qet_test::ReadFileBytes(path);
    auto reader = reader_test::NewReader();
    ComPtr<IUnknown> none;
    // Before a file is open, the format query succeeds with a null object.
    EXPECT_EQ(reader->get_videoFormat(none.put()), S_OK);
    EXPECT_FALSE(none);
    ASSERT_EQ(Open(reader, path), S_OK);
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(reader->get_videoFormat(unknown.put()), S_OK);
    ComPtr<IVideoFormat> format;
    ASSERT_EQ(unknown.As(IID_IVideoFormat, &format), S_OK);
    LONG bitrate = 0, width = 0, height = 0;
    DWORD code = 0;
    format->GetBitrate(&bitrate);
    format->GetWidth(&width);
    format->GetHeight(&height);
    format->GetCompression(&code);
    // Durations are in milliseconds, so bits per second is bytes * 8 * 1000 / duration: 500000
    // bytes over 4000 ms give 1000000. The cast drops the fraction, and the comparison is exact.
    EXPECT_EQ(bitrate, static_cast<LONG>(static_cast<double>(bytes.size()) * 8000.0 / VideoDuration(reader)));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(code, QET_FOURCC_MPG2);
    // The same object each time; gone after CloseFile.
    ComPtr<IUnknown> again;
    reader->get_videoFormat(again.put());
    // The first reference is still held here, so equal addresses do mean the same object.
    EXPECT_EQ(again.get(), unknown.get());
    reader->CloseFile();
    reader->get_videoFormat(again.put());
    EXPECT_FALSE(again);
    ComPtr<IUnknown> video;
    // Reading a closed reader looks the same as reading past the end.
    EXPECT_EQ(reader->ReadVideo(video.put()), S_OK);
    EXPECT_FALSE(video);
}

TEST(DeliveryMoreTest, AvailableFormats) {
    auto reader = reader_test::NewReader();
    LONG count = 0;
    reader->get_availableVideoFormatsCount(&count);
    EXPECT_EQ(count, 2);
    // The order matters: index 0 is MPEG-1 and index 1 is MPEG-2, and no file has to be open to
    // ask.
    const DWORD codes[] = {QET_FOURCC_MPG1, QET_FOURCC_MPG2};
    for (LONG i = 0; i < 2; ++i) {
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(reader->get_availableVideoFormat(i, unknown.put()), S_OK);
        ComPtr<IVideoFormat> format;
        ASSERT_EQ(unknown.As(IID_IVideoFormat, &format), S_OK);
        DWORD code = 0;
        format->GetCompression(&code);
        EXPECT_EQ(code, codes[i]);
    }
    // Just past the end, negative and far out of range: each gives S_OK with a null object, so
    // callers must test the pointer rather than the result code.
    for (LONG i : {2, -1, 1000}) {
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(reader->get_availableVideoFormat(i, unknown.put()), S_OK);
        EXPECT_FALSE(unknown) << i;
    }
}

}  // namespace
