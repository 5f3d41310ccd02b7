// qetm2v frames --format raw: the packed pictures byte for byte as ffmpeg's
// rawvideo output gives them (rows with and without padding in the decoder's
// pictures, to a file and to a pipe, with part readers, from a picture inside
// the stream), the coded bytes with --compressed, and a failed write as an
// error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// Every picture once, as decoded (a rawvideo output would otherwise repeat
// pictures to keep a constant rate).
std::vector<unsigned char> FfmpegRaw(const std::string& source) {
    const std::string raw = qet_test::TempDir() + "/ffmpeg.raw";
    qet_test::RunCommand("ffmpeg -v error -y -threads 1 -i " + Quote(source) + " -vsync passthrough -f rawvideo " +
                         Quote(raw) + " 2>&1");
    return qet_test::ReadFileBytes(raw);
}

class RawStreams : public ::testing::TestWithParam<std::string> {};

TEST_P(RawStreams, FileAndPipeHoldFfmpegsRawvideo) {
    const std::string source = qet_test::TestStream(GetParam());
    const std::vector<unsigned char> expected = FfmpegRaw(source);
    ASSERT_FALSE(expected.empty());

    const std::string out = qet_test::TempDir() + "/out.raw";
    ToolRun r = RunTool("frames " + Quote(source) + " --format raw -o " + Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(qet_test::ReadFileBytes(out) == expected) << "to a file";

    const std::string piped = qet_test::TempDir() + "/piped.raw";
    r = RunTool("frames " + Quote(source) + " --format raw -o -", "| cat > " + Quote(piped));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(qet_test::ReadFileBytes(piped) == expected) << "through a pipe";

    // Frames from part readers on threads of their own, written in order.
    r = RunTool("frames " + Quote(source) + " --format raw --jobs 3 -o " + Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(qet_test::ReadFileBytes(out) == expected) << "with three jobs";
}

// 720 and 352 wide: the decoder's rows carry padding; 640: they follow each
// other, and the planes go out as they are.
INSTANTIATE_TEST_SUITE_P(Tool, RawStreams, ::testing::Values("mpeg2_pal_open", "mpeg2_film", "mpeg2_422", "mpeg1_cif"));

TEST(ToolRaw, FromAPictureInsideTheStream) {
    const std::string source = qet_test::TestStream("mpeg2_film");
    const std::vector<unsigned char> all = FfmpegRaw(source);
    constexpr std::size_t kPicture = 640 * 360 * 3 / 2;
    ASSERT_GE(all.size(), 60 * kPicture);
    ToolRun r = RunTool("frames " + Quote(source) + " --format raw --start-frame 30 --count 25 -o -");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<unsigned char> got(r.out.begin(), r.out.end());
    ASSERT_EQ(got.size(), 25 * kPicture);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + 30 * kPicture));
}

TEST(ToolRaw, CompressedIsTheStreamFromItsFirstSequenceHeader) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    const std::vector<unsigned char> bytes = qet_test::ReadFileBytes(source);
    static const unsigned char kSequence[4] = {0x00, 0x00, 0x01, 0xB3};
    const auto first = std::search(bytes.begin(), bytes.end(), kSequence, kSequence + 4);
    ASSERT_NE(first, bytes.end());
    const std::string out = qet_test::TempDir() + "/coded.raw";
    ToolRun r = RunTool("frames " + Quote(source) + " --compressed --format raw -o " + Quote(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(qet_test::ReadFileBytes(out) == std::vector<unsigned char>(first, bytes.end()));
}

TEST(ToolRaw, AFailedWriteIsAnError) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    for (const char* format : {"raw", "y4m"}) {
        SCOPED_TRACE(format);
        ToolRun r = RunTool("frames " + Quote(source) + " --format " + format + " -o /dev/full");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("writing the output failed"), std::string::npos) << r.err;
    }
}

}  // namespace
