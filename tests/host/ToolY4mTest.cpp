// qetm2v frames --format y4m: a YUV4MPEG2 stream that ffmpeg reads back
// picture for picture identical to its own decoding of the source.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::FirstLine;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// One row of the table below: stream picks the input and also forms the test's name, while header
// is compared with the output's first line without its newline.
struct Y4mCase {
    std::string stream;  // recipe name, or a corpus file name ending in .m1v/.m2v
    std::string header;  // the expected header line
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Y4mCase.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Y4mCase& c, std::ostream* os) { *os << c.stream; }

// The prefix alone decides: "conf-sony-ct1.m2v" is looked up in the corpus, "mpeg2_pal_open" among
// the test streams.
std::string StreamPath(const std::string& name) {
    if (name.rfind("conf-", 0) == 0) return qet_test::CorpusStream(name);
    return qet_test::TestStream(name);
}

class Y4mStreams : public ::testing::TestWithParam<Y4mCase> {};

TEST_P(Y4mStreams, FfmpegReadsTheSamePictures) {
    const Y4mCase& c = GetParam();
    const std::string source = StreamPath(c.stream);
    QET_SKIP_WITHOUT_CORPUS(source);
    const std::string out = qet_test::TempDir() + "/out.y4m";
    ToolRun r = RunTool("frames " + Quote(source) + " --format y4m -o " + Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");

    const std::vector<unsigned char> bytes = qet_test::ReadFileBytes(out);
    // The string is built from the byte range, so zero bytes in the picture data do not cut it
    // short; the header ends at the first newline.
    EXPECT_EQ(FirstLine(std::string(bytes.begin(), bytes.end())), c.header);
    const std::vector<std::string> expected = qet_test::FrameMd5s(source);
    // Two empty lists would compare equal, so a source that yields no digests has to fail here.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(qet_test::FrameMd5s(out), expected);
}

// The A field is the shape of a pixel, not of the picture: 720x576 with A64:45 shows as 1024x576,
// which is 16:9, and 352x224 with A28:33 comes to 4:3. Ip, It and Ib stand for progressive, top
// field first and bottom field first.
INSTANTIATE_TEST_SUITE_P(
    Tool, Y4mStreams,
    ::testing::Values(Y4mCase{"mpeg2_pal_open", "YUV4MPEG2 W720 H576 F25:1 Ip A1:1 C420mpeg2"},
                      Y4mCase{"mpeg2_pal_wide", "YUV4MPEG2 W720 H576 F25:1 Ip A64:45 C420mpeg2"},
                      Y4mCase{"mpeg2_ntsc", "YUV4MPEG2 W720 H480 F30000:1001 Ip A1:1 C420mpeg2"},
                      Y4mCase{"mpeg2_422", "YUV4MPEG2 W720 H576 F25:1 Ip A1:1 C422"},
                      Y4mCase{"mpeg2_interlaced", "YUV4MPEG2 W720 H576 F25:1 It A1:1 C420mpeg2"},
                      Y4mCase{"mpeg1_cif", "YUV4MPEG2 W352 H288 F25:1 Ip A1:1 C420jpeg"},
                      Y4mCase{"mpeg2enc_pal", "YUV4MPEG2 W720 H576 F25:1 Ip A1:1 C420mpeg2"},
                      Y4mCase{"mpeg2enc_film", "YUV4MPEG2 W352 H240 F24000:1001 Ip A1:1 C420mpeg2"},
                      Y4mCase{"conf-tek7-422-smallslices.m2v", "YUV4MPEG2 W720 H486 F30000:1001 Ib A9:10 C422"},
                      // Field pairs and repeated-field frames by turns: 3:2 cadence, so the
                      // tool runs it in film mode, progressive at four fifths of 30.
                      Y4mCase{"conf-sony-ct1.m2v", "YUV4MPEG2 W352 H224 F24:1 Ip A28:33 C420mpeg2"},
                      Y4mCase{"conf-compcore-ccm1.m1v", "YUV4MPEG2 W16 H16 F30000:1001 Ip A1:1 C420jpeg"}),
    [](const ::testing::TestParamInfo<Y4mCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // "conf-sony-ct1.m2v" becomes "conf_sony_ct1_m2v". Names must still differ after the
        // replacement. The cast matters because isalnum is undefined for negative values.
        std::string name;
        for (char ch : info.param.stream) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(ToolY4m, PipesToStandardOutputFromAStart) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    // 25 fps: 2000 ms is picture 50; ten pictures from there.
    std::string md5s;
    // The tool's pictures go into the pipe, so r.out holds ffmpeg's digest list instead. RunTool
    // sets pipefail, which lets a failure of either program show in exitCode.
    ToolRun r = RunTool("frames " + Quote(source) + " --start 2000 --count 10 --format y4m -o -",
                        "| ffmpeg -v error -f yuv4mpegpipe -i - -f framemd5 - 2>/dev/null");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> got;
    for (std::size_t at = 0; at < r.out.size();) {
        std::size_t end = r.out.find('\n', at);
        // On a last line without a newline, end is npos and the count is huge; substr stops at the
        // end of the text, and the next line then ends the loop.
        std::string line = r.out.substr(at, end - at);
        at = end == std::string::npos ? r.out.size() : end + 1;
        if (line.empty() || line[0] == '#') continue;
        // The digest is the last comma-separated field and is padded with spaces: a line ending in
        // "622080, ab12" gives " ab12" here and "ab12" after the trim.
        std::string md5 = line.substr(line.rfind(',') + 1);
        got.push_back(md5.substr(md5.find_first_not_of(' ')));
    }
    const std::vector<std::string> all = qet_test::FrameMd5s(source);
    // The expected range ends at picture 59, and forming it from a shorter list would be undefined
    // behaviour.
    ASSERT_GE(all.size(), 60u);
    EXPECT_EQ(got, std::vector<std::string>(all.begin() + 50, all.begin() + 60));
}

TEST(ToolY4m, ASizeChangeMidStreamIsAClearError) {
    // This conformance stream switches from 704x480 to 256x256; YUV4MPEG2 has one size.
    const std::string source = qet_test::CorpusStream("conf-mei2-stream17.m2v");
    QET_SKIP_WITHOUT_CORPUS(source);
    // The output is thrown away, since only the exit code and the message count. The size in the
    // message is the one switched to, not the one the stream began with.
    ToolRun r = RunTool("frames " + Quote(source) + " --format y4m -o /dev/null");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "qetm2v: picture size or chroma format changed within the stream (256x256); YUV4MPEG2 holds one\n");
}

TEST(ToolY4m, RefusesCompressedFrames) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    ToolRun r = RunTool("frames " + Quote(source) + " --compressed --format y4m -o -");
    EXPECT_EQ(r.exitCode, 2);
    // Nothing may reach stdout, not even a header, or a program reading the pipe would take it for
    // the start of a stream.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qetm2v: --format y4m needs decoded frames, not --compressed\n");
}

}  // namespace
