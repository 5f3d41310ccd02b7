// Pictures whose header names a type libavcodec rejects (0, D, 5 to 7):
// in MPEG-2 the decoder takes the type the picture coding extension implies
// and decodes them all the same, so the reader must deliver every one of
// them, bit for bit what ffmpeg decodes, at the frame numbers and times of
// the undamaged stream.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::LineCount;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;
using Bytes = std::vector<unsigned char>;

// Every seventh picture header (from the third) given the type `type`.
Bytes WithPictureType(Bytes b, unsigned type, int* changed) {
    int pictures = 0;
    *changed = 0;
    for (std::size_t i = 0; i + 6 < b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || b[i + 3] != 0 || ++pictures % 7 != 3) continue;
        b[i + 5] = static_cast<unsigned char>((b[i + 5] & 0xC7) | (type << 3));
        ++*changed;
    }
    return b;
}

using qet_tool_test::Md5Column;

struct Case {
    std::string stream;
    unsigned type;
};

class RejectedPictureType : public ::testing::TestWithParam<Case> {};

TEST_P(RejectedPictureType, EveryPictureIsDeliveredAsFfmpegDecodesIt) {
    const Case& c = GetParam();
    const std::string good = c.stream == "sample"              ? std::string(QET_SOURCE_DIR) + "/samples/sample.m2v"
                             : c.stream.rfind("conf-", 0) == 0 ? qet_test::CorpusStream(c.stream + ".m2v")
                                                               : qet_test::TestStream(c.stream);
    QET_SKIP_WITHOUT_CORPUS(good);
    int changed = 0;
    const std::string bad = qet_test::TempDir() + "/bad.m2v";
    qet_test::WriteFileBytes(bad, WithPictureType(qet_test::ReadFileBytes(good), c.type, &changed));
    ASSERT_GE(changed, 3);

    const std::vector<std::string> reference = qet_test::FrameMd5s(bad);
    const std::vector<std::string> undamaged = qet_test::FrameMd5s(good);
    // The premise: ffmpeg gives as many pictures as from the undamaged stream.
    ASSERT_EQ(reference.size(), undamaged.size());

    const ToolRun frames = RunTool("frames " + Quote(bad));
    EXPECT_EQ(Md5Column(frames.out), reference);
    // libavcodec logs every header it rejects; only its verdict on the
    // pictures counts.  Where they all come out as the undamaged stream's,
    // the run is whole; a picture it had to conceal makes it partly no.
    // Nothing is lost either way.
    EXPECT_EQ(frames.err.find(" lost"), std::string::npos) << frames.err;
    if (reference == undamaged) {
        EXPECT_EQ(frames.exitCode, 0) << frames.err;
        EXPECT_EQ(frames.err, "");
    } else {
        EXPECT_EQ(frames.exitCode, 1) << frames.err;
        EXPECT_NE(frames.err.find(": " + std::to_string(reference.size()) + " pictures delivered, "), std::string::npos)
            << frames.err;
        EXPECT_NE(frames.err.find(" damaged"), std::string::npos) << frames.err;
    }

    // The compressed run holds every coded picture of the file.
    const ToolRun compressed = RunTool("frames --compressed " + Quote(bad));
    const ToolRun compressedGood = RunTool("frames --compressed " + Quote(good));
    EXPECT_EQ(compressed.exitCode, 0) << compressed.err;
    EXPECT_EQ(LineCount(compressed.out), LineCount(compressedGood.out));

    // The index numbers and times the frames as in the undamaged stream, and
    // a seek by number lands on the same picture as reading there.
    EXPECT_EQ(RunTool("timecodes " + Quote(bad)).out, RunTool("timecodes " + Quote(good)).out);
    const std::size_t n = reference.size();
    for (std::size_t at : {n / 4, n / 2 + 3, n - 2}) {
        const ToolRun one = RunTool("frames --start-frame " + std::to_string(at) + " --count 1 " + Quote(bad));
        ASSERT_EQ(LineCount(one.out), 1) << one.err;
        EXPECT_EQ(Md5Column(one.out)[0], reference[at]) << "frame " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RejectedPictureType,
                         ::testing::Values(Case{"sample", 7}, Case{"sample", 0}, Case{"sample", 4},
                                           Case{"mpeg2_ntsc", 5}, Case{"mpeg2_interlaced", 7},
                                           Case{"conf-sony-ct1", 7}),
                         [](const auto& info) {
                             std::string name = info.param.stream + "_type" + std::to_string(info.param.type);
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
