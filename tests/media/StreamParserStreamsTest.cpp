// The parser over real encoder output and conformance streams: one frame per
// counted picture header in any buffer split, no byte lost or added.
#include <gtest/gtest.h>

#include "media/StreamParser.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace media_test;
using QETMedia::MakeComObject;
using QETMedia::StreamParser;

// Index of the first sequence header or group header (where the first frame starts).
std::size_t FirstHeader(const Bytes& s) {
    // The bound keeps all four bytes of a start code inside the stream, and a stream shorter than
    // that never enters the loop. A picture start code (0x00) is accepted too, so a stream that
    // opens with a bare picture also has a first frame.
    for (std::size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && (s[i + 3] == 0xB3 || s[i + 3] == 0xB8 || s[i + 3] == 0))
            return i;
    // With no header at all the caller's expected range becomes empty, which matches a parser that
    // returned no frames.
    return s.size();
}

// Joins all frames and compares them with the stream from its first header on, so a byte that is
// lost, repeated or moved shows up without knowing where the cuts should be. The cut positions
// themselves are not checked here; the tests on hand-built streams do that. A failed ASSERT leaves
// only this function, and the calling loop goes on to its next split.
void ExpectFramesCoverStream(const Bytes& stream, const std::vector<ParsedFrame>& frames) {
    ASSERT_EQ(frames.size(), CountPictureHeaders(stream));
    Bytes joined;
    for (const ParsedFrame& f : frames) {
        EXPECT_GE(f.type, 1);
        EXPECT_LE(f.type, 4);
        joined.insert(joined.end(), f.bytes.begin(), f.bytes.end());
    }
    Bytes expected(stream.begin() + static_cast<std::ptrdiff_t>(FirstHeader(stream)), stream.end());
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the contents of
    // both vectors.
    EXPECT_TRUE(joined == expected) << "frames hold " << joined.size() << " bytes, stream " << expected.size();
}

class ParserOnEncoderStreams : public ::testing::TestWithParam<std::string> {};

TEST_P(ParserOnEncoderStreams, OneFramePerPictureHeaderInAnySplit) {
    Bytes stream = qet_test::ReadFileBytes(qet_test::TestStream(GetParam()));
    ASSERT_FALSE(stream.empty());
    // The last split hands over very small buffers, so start codes and picture headers often
    // straddle a boundary; the first two are closer to ordinary file reading.
    for (const auto& [name, split] : std::vector<std::pair<std::string, Split>>{
             {"10240", FixedSplit(10240)}, {"random", RandomSplit(7, 20000)}, {"small-random", RandomSplit(3, 9)}}) {
        SCOPED_TRACE(name);
        // A new parser for each split, so that no held bytes or frame rate carry over from the run
        // before.
        ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
        ExpectFramesCoverStream(stream, ParseAll(parser.get(), stream, split));
    }
}

INSTANTIATE_TEST_SUITE_P(All, ParserOnEncoderStreams, ::testing::ValuesIn(qet_test::TestStreamNames()));

TEST(ParserOnEncoderStreams, OneByteBuffers) {
    Bytes stream = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_no_b"));
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    // Each four-byte start code now arrives over four separate buffers, so the parser has to
    // recognise it across calls.
    ExpectFramesCoverStream(stream, ParseAll(parser.get(), stream, FixedSplit(1)));
}

TEST(ParserOnEncoderStreams, DurationsFollowTheFrameRateCode) {
    // Milliseconds per frame, 1000 divided by the rate: 25 fps gives 40.0 and 30000/1001 fps gives
    // about 33.37. The fractions stay written out because the durations are compared exactly, and
    // a rearranged formula could differ in the last bit.
    const std::vector<std::pair<std::string, double>> cases = {
        {"mpeg2_pal_open", 40.0},
        {"mpeg2_ntsc", 1000.0 / (30000.0 / 1001.0)},
        {"mpeg2_film", 1000.0 / (24000.0 / 1001.0)},
        {"mpeg2_50p", 20.0},
        {"mpeg2_5994", 1000.0 / (60000.0 / 1001.0)},
        {"mpeg1_ntsc", 1000.0 / (30000.0 / 1001.0)},
    };
    for (const auto& [name, duration] : cases) {
        SCOPED_TRACE(name);
        Bytes stream = qet_test::ReadFileBytes(qet_test::TestStream(name));
        ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
        auto frames = ParseAll(parser.get(), stream, FixedSplit(10240));
        ASSERT_FALSE(frames.empty());
        for (const ParsedFrame& f : frames) ASSERT_EQ(f.duration, duration);
    }
}

class ParserOnCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ParserOnCorpus, OneFramePerPictureHeader) {
    std::string path = qet_test::CorpusStream(GetParam());
    QET_SKIP_WITHOUT_CORPUS(path);
    Bytes stream = qet_test::ReadFileBytes(path);
    // Seven bytes is less than one eight-byte picture header up to its first slice, so no such
    // header fits in a single buffer.
    for (std::size_t size : {std::size_t{10240}, std::size_t{7}}) {
        SCOPED_TRACE(size);
        ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
        ExpectFramesCoverStream(stream, ParseAll(parser.get(), stream, FixedSplit(size)));
    }
}

INSTANTIATE_TEST_SUITE_P(Conformance, ParserOnCorpus,
                         ::testing::Values("conf-tcela-8-fp-dp.m2v", "conf-sony-ct1.m2v", "conf-tcela-18-d-pict.m1v",
                                           "conf-compcore-ccm1.m1v", "conf-walken-repeat-sequence-aspect.m2v",
                                           "conf-tek7-422-smallslices.m2v", "conf-walken-interlaced-12x12.m2v",
                                           "conf-mei2-stream17.m2v"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in parameter
                             // names, so conf-sony-ct1.m2v becomes conf_sony_ct1_m2v. The cast is
                             // needed because isalnum is undefined for negative char values.
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(ParserOnCorpus, KnownPictureCounts) {
    // Picture header counts of the conformance streams' descriptions.
    const std::vector<std::pair<std::string, std::size_t>> cases = {{"conf-tcela-8-fp-dp.m2v", 8},
                                                                    {"conf-sony-ct1.m2v", 77},
                                                                    {"conf-tcela-18-d-pict.m1v", 31},
                                                                    {"conf-compcore-ccm1.m1v", 129},
                                                                    {"conf-walken-interlaced-12x12.m2v", 12},
                                                                    {"conf-mei2-stream17.m2v", 8}};
    // These are headers, not displayed pictures: conf-tcela-8-fp-dp.m2v has 8 headers but decodes
    // to 4 pictures, as two fields make one. Fixed numbers also catch a mistake that the parser
    // and CountPictureHeaders might share.
    for (const auto& [name, count] : cases) {
        std::string path = qet_test::CorpusStream(name);
        QET_SKIP_WITHOUT_CORPUS(path);
        ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
        EXPECT_EQ(ParseAll(parser.get(), qet_test::ReadFileBytes(path), FixedSplit(10240)).size(), count) << name;
    }
}

}  // namespace
