// Parser + decoder + drain against ffmpeg's framemd5: every picture, in
// order, byte-identical, none lost, none added.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace media_test;

std::vector<std::string> Md5s(const std::vector<DecodedPicture>& pictures) {
    std::vector<std::string> md5s;
    for (const DecodedPicture& p : pictures) md5s.push_back(p.md5);
    return md5s;
}

class DecodeEncoderStreams : public ::testing::TestWithParam<std::string> {};

TEST_P(DecodeEncoderStreams, MatchesFramemd5) {
    std::string path = qet_test::TestStream(GetParam());
    Bytes stream = qet_test::ReadFileBytes(path);
    std::vector<std::string> expected = qet_test::FrameMd5s(path);
    ASSERT_FALSE(expected.empty());
    // One slice thread, libavcodec's choice, and a fixed few: the same pictures.
    for (int threads : {1, 0, 3}) EXPECT_EQ(Md5s(DecodeAll(stream, FixedSplit(10240), threads)), expected) << threads;
}

TEST_P(DecodeEncoderStreams, DurationsAddUpToTheFrames) {
    std::string path = qet_test::TestStream(GetParam());
    Bytes stream = qet_test::ReadFileBytes(path);
    auto pictures = DecodeAll(stream, RandomSplit(11, 30000));
    ASSERT_FALSE(pictures.empty());
    // Frame pictures only here: each picture lasts one frame.
    double frame = pictures.front().duration;
    EXPECT_GT(frame, 0.0);
    for (const DecodedPicture& p : pictures) ASSERT_EQ(p.duration, frame);
    EXPECT_EQ(pictures.size(), CountPictureHeaders(stream));
}

INSTANTIATE_TEST_SUITE_P(All, DecodeEncoderStreams, ::testing::ValuesIn(qet_test::TestStreamNames()));

struct CorpusCase {
    const char* file;
    std::size_t pictures;  // what ffmpeg decodes
};

class DecodeCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(DecodeCorpus, MatchesFramemd5) {
    std::string path = qet_test::CorpusStream(GetParam().file);
    QET_SKIP_WITHOUT_CORPUS(path);
    Bytes stream = qet_test::ReadFileBytes(path);
    std::vector<std::string> expected = qet_test::FrameMd5s(path);
    ASSERT_EQ(expected.size(), GetParam().pictures);
    for (const auto& split : {FixedSplit(10240), RandomSplit(5, 3000)}) {
        auto pictures = DecodeAll(stream, split);
        EXPECT_EQ(Md5s(pictures), expected);
    }
    EXPECT_EQ(Md5s(DecodeAll(stream, FixedSplit(10240), 0)), expected) << "automatic slice threads";
}

INSTANTIATE_TEST_SUITE_P(Conformance, DecodeCorpus,
                         ::testing::Values(CorpusCase{"conf-tcela-8-fp-dp.m2v", 4}, CorpusCase{"conf-sony-ct1.m2v", 60},
                                           CorpusCase{"conf-tek7-422-smallslices.m2v", 4},
                                           CorpusCase{"conf-compcore-ccm1.m1v", 129},
                                           CorpusCase{"conf-walken-interlaced-12x12.m2v", 12},
                                           CorpusCase{"conf-walken-repeat-sequence-aspect.m2v", 19}),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// Two sequences of different sizes.  libavcodec loses the last picture of
// the first sequence when the second begins; the decoder lets it out at the
// sequence end code, so all 8 pictures come, the 7 ffmpeg gives among them.
TEST(DecodeSizeChange, EveryPictureOfBothSequences) {
    std::string path = qet_test::CorpusStream("conf-mei2-stream17.m2v");
    QET_SKIP_WITHOUT_CORPUS(path);
    Bytes stream = qet_test::ReadFileBytes(path);
    auto pictures = DecodeAll(stream, FixedSplit(10240));
    ASSERT_EQ(pictures.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(pictures[i].width, i < 4 ? 704 : 256) << i;
        EXPECT_EQ(pictures[i].height, i < 4 ? 480 : 256) << i;
    }
    std::vector<std::string> ours = Md5s(pictures);
    std::vector<std::string> ffmpeg = FrameMd5sUnscaled(path);
    ASSERT_EQ(ffmpeg.size(), 7u);
    std::vector<std::string> withoutFourth = ours;
    withoutFourth.erase(withoutFourth.begin() + 3);
    EXPECT_EQ(withoutFourth, ffmpeg);

    // The first sequence alone, which ffmpeg drains at its end: 4 pictures.
    const Bytes end = {0x00, 0x00, 0x01, 0xB7};
    auto cut = std::search(stream.begin(), stream.end(), end.begin(), end.end());
    ASSERT_NE(cut, stream.end());
    std::string first = qet_test::TempDir() + "/first.m2v";
    qet_test::WriteFileBytes(first, Bytes(stream.begin(), cut + 4));
    std::vector<std::string> firstMd5s = qet_test::FrameMd5s(first);
    ASSERT_EQ(firstMd5s.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(ours.begin(), ours.begin() + 4), firstMd5s);
}

}  // namespace
