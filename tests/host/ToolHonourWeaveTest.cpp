// qetm2v frames --pulldown honour, y4m and raw: the video as a display shows
// it, frame for frame what ffmpeg's repeatfields filter makes of the same
// stream, at the sequence's rate, lasting the timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::FirstLine;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// Every frame the filter gives out, none dropped or doubled for time stamps.
const char* const kRepeatFields = "-vf repeatfields -fps_mode passthrough";

// The length of the timeline with repeated fields counted, as the tool itself reports it. The exit
// code is checked with EXPECT because gtest's ASSERT macros work only in functions that return
// void.
double HonourDurationMs(const std::string& path) {
    const ToolRun info = RunTool("info --json --pulldown honour " + Quote(path));
    EXPECT_EQ(info.exitCode, 0) << info.err;
    return nlohmann::json::parse(info.out).at("duration_ms").get<double>();
}

// The duration ffprobe finds in the written file, an outside measure to hold against the tool's
// own. The csv option leaves the bare number; if nothing is printed, stod throws and the test
// fails.
double ProbedSeconds(const std::string& path) {
    std::string out;
    qet_test::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(path), &out);
    return std::stod(out);
}

// The stream of soft telecine, 72 film pictures; and the same twice with an
// odd-length one between, whose last repeated field meets a top field first.
std::string CutCadence() {
    const std::string path = qet_test::TempDir() + "/cut_cadence.m2v";
    std::vector<unsigned char> a = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown"));
    const std::vector<unsigned char> odd = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown_odd"));
    // The copy is taken before a grows: inserting a vector's own range into itself is not allowed,
    // and by then a would hold the odd stream as well.
    const std::vector<unsigned char> b = a;
    a.insert(a.end(), odd.begin(), odd.end());
    a.insert(a.end(), b.begin(), b.end());
    qet_test::WriteFileBytes(path, a);
    return path;
}

// The tags carry a space at each end so that they match whole header fields: " F30:1 It " cannot
// be found inside a longer rate such as F30000:1001.
struct WeaveCase {
    std::string name;
    std::string path;
    std::string tags;  // rate and interlacing in the header
};

// ffmpeg judges both sides: it weaves the source with its own filter, and it decodes the y4m the
// tool wrote. The two lists of frame md5s must be equal in content, order and length.
TEST(ToolHonourWeave, Y4mIsWhatRepeatfieldsMakesAndLastsTheTimeline) {
    std::vector<WeaveCase> cases = {{"soft telecine", qet_test::TestStream("mpeg2enc_pulldown"), " F30000:1001 It "}};
    // Field pairs and repeated-field frames by turns.
    if (const std::string sony = qet_test::CorpusStream("conf-sony-ct1.m2v"); !sony.empty())
        cases.push_back({"field pairs", sony, " F30:1 It "});
    for (const WeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = qet_test::TempDir() + "/honour.y4m";
        const ToolRun r = RunTool("frames --pulldown honour --format y4m -o " + Quote(out) + " " + Quote(c.path));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<unsigned char> bytes = qet_test::ReadFileBytes(out);
        const std::string header = FirstLine(std::string(bytes.begin(), bytes.end()));
        EXPECT_NE(header.find(c.tags), std::string::npos) << header;
        const std::vector<std::string> expected = qet_test::FrameMd5s(c.path, kRepeatFields);
        ASSERT_FALSE(expected.empty());
        const std::vector<std::string> got = qet_test::FrameMd5s(out);
        EXPECT_EQ(got, expected);
        // More frames than pictures: the repeated fields became frames.
        EXPECT_GT(got.size(), qet_test::FrameMd5s(c.path).size());
        EXPECT_NEAR(ProbedSeconds(out) * 1000.0, HonourDurationMs(c.path), 1.0);
    }
}

TEST(ToolHonourWeave, RawHoldsTheSameFrames) {
    const std::string source = qet_test::TestStream("mpeg2enc_pulldown");
    const std::string raw = qet_test::TempDir() + "/honour.yuv";
    const ToolRun r = RunTool("frames --pulldown honour --format raw -o " + Quote(raw) + " " + Quote(source));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> expected = qet_test::FrameMd5s(source, kRepeatFields);
    // Soft telecine shows film pictures for 2 and 3 fields by turns: 36 * 2 + 36 * 3 = 180 fields,
    // which make 90 frames.
    ASSERT_EQ(expected.size(), 90u) << "72 film pictures shown as 90 frames";
    // A 4:2:0 frame has a full luma plane and two quarter-size chroma planes, so 352 * 480 * 3 / 2
    // = 253440 bytes. Raw output has no headers, so 90 frames must come to exactly 22809600 bytes.
    EXPECT_EQ(std::filesystem::file_size(raw), expected.size() * 352 * 480 * 3 / 2);
    std::string out;
    // A raw file tells nothing about itself, so ffmpeg is given the size and pixel format here.
    qet_test::RunCommand(
        "ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 352x480 -i " + Quote(raw) + " -f framemd5 - 2>/dev/null",
        &out);
    std::vector<std::string> got;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        // framemd5 writes header lines that begin with '#'; the rest are one line per frame.
        if (line.empty() || line[0] == '#') continue;
        // The hash is the last comma-separated column, padded with spaces in front that must go
        // before the comparison.
        const std::string md5 = line.substr(line.rfind(',') + 1);
        got.push_back(md5.substr(md5.find_first_not_of(' ')));
    }
    EXPECT_EQ(got, expected);
}

TEST(ToolHonourWeave, ACutInTheCadenceLeavesAFieldOutAndSaysSo) {
    const std::string path = CutCadence();
    const std::string out = qet_test::TempDir() + "/cut.y4m";
    const ToolRun r = RunTool("frames --pulldown honour --format y4m -o " + Quote(out) + " " + Quote(path));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole of stderr is compared, so a second message or another count fails. Leaving out a
    // field is reported, yet the run still counts as a success.
    EXPECT_EQ(r.err, "qetm2v: " + path + ": 1 field out of turn left out of the displayed frames\n");
    // At this cut ffmpeg's filter leaves out the same field.
    const std::vector<std::string> got = qet_test::FrameMd5s(out);
    EXPECT_EQ(got, qet_test::FrameMd5s(path, kRepeatFields));
    // One field at 30000/1001 frames a second: 1001 / 60 = 16.683 ms, half a frame.
    const double fieldMs = 1001.0 / 60.0;
    const double timeline = HonourDurationMs(path);
    // The timeline may differ from the woven frames by the one field left out, so the tolerance is
    // a field's length plus a little for rounding.
    EXPECT_NEAR(static_cast<double>(got.size()) * 2 * fieldMs, timeline, fieldMs + 0.01);
    EXPECT_NEAR(ProbedSeconds(out) * 1000.0, timeline, fieldMs + 0.01);
    // Part readers deliver the same pictures in the same order: the same weave.
    const std::string parts = qet_test::TempDir() + "/cut_jobs.y4m";
    const ToolRun j = RunTool("frames --jobs 3 --pulldown honour --format y4m -o " + Quote(parts) + " " + Quote(path));
    ASSERT_EQ(j.exitCode, 0) << j.err;
    EXPECT_EQ(j.err, r.err);
    // Three jobs must give the same file byte for byte, header included, and the line above asks
    // for the same message about the left-out field.
    EXPECT_EQ(qet_test::ReadFileBytes(parts), qet_test::ReadFileBytes(out));
}

// Weaving fields into new frames is for y4m and raw. With md5 lines and PNG files the honour
// option must still give 72 results, not 90.
TEST(ToolHonourWeave, TheOtherFormatsStayOnePerPicture) {
    const std::string source = qet_test::TestStream("mpeg2enc_pulldown");
    const std::size_t pictures = qet_test::FrameMd5s(source).size();
    ASSERT_EQ(pictures, 72u);
    const ToolRun md5 = RunTool("frames --pulldown honour " + Quote(source));
    ASSERT_EQ(md5.exitCode, 0) << md5.err;
    EXPECT_EQ(qet_tool_test::LineCount(md5.out), static_cast<int>(pictures));
    const std::string dir = qet_test::TempDir() + "/honour_png";
    // Files left by an earlier run would be counted below, so the directory starts out empty.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const ToolRun png =
        RunTool("frames --pulldown honour --format png -o " + Quote(dir + "/f_%03d.png") + " " + Quote(source));
    ASSERT_EQ(png.exitCode, 0) << png.err;
    // The default-constructed iterator is the end, so this distance is the number of entries in
    // the directory.
    const auto files = std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    EXPECT_EQ(static_cast<std::size_t>(files), pictures);
    // Coded mode: one frame per picture, as before.
    const std::string coded = qet_test::TempDir() + "/coded.y4m";
    ASSERT_EQ(RunTool("frames --pulldown coded --format y4m -o " + Quote(coded) + " " + Quote(source)).exitCode, 0);
    EXPECT_EQ(qet_test::FrameMd5s(coded), qet_test::FrameMd5s(source));
}

}  // namespace
