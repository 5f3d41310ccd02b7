// Frame numbers through the tool: timecodes, the per-frame JSON and the
// sequential frames tell one story; keyframes are the entries; --start-frame N
// delivers the N-th frame of sequential reading.  On the sample, an ffmpeg
// stream, a pulldown stream of mpeg2enc, a corpus stream of field pictures
// and two containers (ffmpeg's transport stream, mplex's program stream).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

// Splits at '\n' and drops it. A final newline adds no empty last line, and text that lacks one
// still gives its last line, so "a\n\nb" and "a\n\nb\n" both give "a", "", "b", and "" gives
// nothing. The tests compare the number of lines with the number of frames, so a stray empty line
// at the end would fail them.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// One JSON object per line of output. A line that isn't valid JSON, an empty one included, makes
// parse throw, which ends the test as failed.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> objects;
    for (const std::string& line : Lines(text)) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

// SetUp reads the whole stream once from its start, and the tests hold what the other subcommands
// say against that run, kept in frames_ with the frame number as index.
class ToolFrameNumbers : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const std::string& name = GetParam();
        // The parameter's form picks the source: "sample" is in the source tree, "conf-sony-ct1"
        // becomes the corpus file conf-sony-ct1.m2v, and other names are test streams.
        if (name == "sample")
            path_ = std::string(QET_SOURCE_DIR) + "/samples/sample.m2v";
        else if (name.rfind("conf-", 0) == 0)
            path_ = qet_test::CorpusStream(name + ".m2v");
        else
            path_ = qet_test::TestStream(name);
        QET_SKIP_WITHOUT_CORPUS(path_);
        const ToolRun frames = RunTool("frames --json --md5 " + Quote(path_));
        // A fatal failure in SetUp keeps gtest from running the test body, so the bodies may index
        // frames_ without checking that this run worked.
        ASSERT_EQ(frames.exitCode, 0) << frames.err;
        frames_ = JsonLines(frames.out);
        // The frame numbers picked further down lean on this: with 21 frames or more, count - 2
        // cannot wrap and count / 3 is at least 7.
        ASSERT_GT(frames_.size(), 20u);
    }

    std::string path_;
    std::vector<nlohmann::json> frames_;  // sequential reading from the start
};

TEST_P(ToolFrameNumbers, TimecodesAreTheStartsOfTheSequentialFrames) {
    const ToolRun tc = RunTool("timecodes " + Quote(path_));
    ASSERT_EQ(tc.exitCode, 0) << tc.err;
    EXPECT_EQ(tc.err, "");
    const std::vector<std::string> lines = Lines(tc.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "# timecode format v2");
    // One header line, then one line per frame, so frame i is on lines[i + 1]. This has to be an
    // ASSERT because the loop below indexes by it.
    ASSERT_EQ(lines.size(), frames_.size() + 1);

    // The same through -o, with the count.
    const std::string out = qet_test::TempDir() + "/tc.txt";
    const ToolRun toFile = RunTool("timecodes --json " + Quote(path_) + " -o " + Quote(out));
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    // With -o the timecodes go to the file and stdout holds the JSON alone; the file must equal
    // the earlier stdout byte for byte.
    EXPECT_EQ(nlohmann::json::parse(toFile.out).at("frame_count"), frames_.size());
    const std::vector<unsigned char> written = qet_test::ReadFileBytes(out);
    EXPECT_EQ(std::string(written.begin(), written.end()), tc.out);

    // The md5 lines: one per frame, the same time.
    const std::vector<std::string> md5Lines = Lines(RunTool("frames " + Quote(path_)).out);
    ASSERT_EQ(md5Lines.size(), frames_.size());

    // The map option takes the first video stream, which matters for the two containers. A
    // differing count is a non-fatal failure here, hence the bounds check before reference[i] in
    // the loop.
    const std::vector<std::string> reference = qet_test::FrameMd5s(path_, "-map 0:v:0");
    EXPECT_EQ(reference.size(), frames_.size());
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const nlohmann::json& f = frames_[i];
        EXPECT_EQ(f.at("number"), i);
        const double start = f.at("start_ms").get<double>();
        char* end = nullptr;
        const double listed = std::strtod(lines[i + 1].c_str(), &end);
        // strtod must stop at the end of the line: nothing may follow the number.
        EXPECT_EQ(*end, '\0') << lines[i + 1];
        // The tolerance is half a unit of the third decimal, so a time listed as 33.367 passes for
        // a start of 33.366667.
        EXPECT_NEAR(listed, start, 0.0005) << lines[i + 1];
        // From the start each frame starts where the reader stands, right
        // where the one before ended.
        EXPECT_EQ(f.at("start_ms"), f.at("time_ms"));
        if (i > 0) {
            const nlohmann::json& before = frames_[i - 1];
            // No gap and no overlap between neighbours. The small tolerance is for the rounding of
            // the floating-point sum.
            EXPECT_NEAR(start, before.at("start_ms").get<double>() + before.at("duration_ms").get<double>(), 1e-6);
        }
        // The md5 is the last field of the text line, whatever stands before it.
        EXPECT_EQ(md5Lines[i].substr(md5Lines[i].rfind(' ') + 1), f.at("md5"));
        if (i < reference.size()) {
            EXPECT_EQ(f.at("md5"), reference[i]);
        }
    }
}

// Three views of the entry points must agree: the keyframes list, the entries list, and the frames
// that sequential reading flags as key.
TEST_P(ToolFrameNumbers, KeyframesAreTheEntriesAndTheKeyFrames) {
    const ToolRun kf = RunTool("keyframes --json " + Quote(path_));
    const ToolRun entries = RunTool("entries --json " + Quote(path_));
    ASSERT_EQ(kf.exitCode, 0) << kf.err;
    ASSERT_EQ(entries.exitCode, 0) << entries.err;
    const nlohmann::json k = nlohmann::json::parse(kf.out);
    const nlohmann::json e = nlohmann::json::parse(entries.out);
    EXPECT_EQ(k.at("frame_count"), frames_.size());
    EXPECT_EQ(k.at("entry_count"), e.at("entry_count"));
    ASSERT_EQ(k.at("keyframes").size(), e.at("entries").size());
    ASSERT_GE(k.at("keyframes").size(), 1u);

    // Holds the positions of the key frames in frames_, which are their frame numbers; the i-th of
    // them has to be entry i.
    std::vector<std::size_t> keyNumbers;
    for (std::size_t i = 0; i < frames_.size(); ++i)
        if (frames_[i].at("key").get<bool>()) keyNumbers.push_back(i);
    // The loop below walks these lists with one index, so unequal lengths must stop the test
    // first.
    ASSERT_EQ(keyNumbers.size(), k.at("keyframes").size());

    // The text form lists the same pairs after its comment lines.
    std::vector<std::string> text;
    for (const std::string& line : Lines(RunTool("keyframes " + Quote(path_)).out))
        if (line.rfind('#', 0) != 0) text.push_back(line);
    ASSERT_EQ(text.size(), keyNumbers.size());

    for (std::size_t i = 0; i < keyNumbers.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const nlohmann::json& key = k.at("keyframes")[i];
        EXPECT_EQ(key.at("entry"), i);
        EXPECT_EQ(key.at("number"), keyNumbers[i]);
        EXPECT_EQ(key.at("time_ms"), e.at("entries")[i].at("time_ms"));
        EXPECT_NEAR(key.at("time_ms").get<double>(), frames_[keyNumbers[i]].at("start_ms").get<double>(), 1e-6);
        char line[64];
        // Builds the expected text line, frame number and milliseconds with three decimals: frame
        // 12 at 400 ms gives "12 400.000".
        std::snprintf(line, sizeof line, "%zu %.3f", keyNumbers[i], key.at("time_ms").get<double>());
        EXPECT_EQ(text[i], line);
    }
}

TEST_P(ToolFrameNumbers, StartFrameDeliversTheNthSequentialFrame) {
    const std::size_t count = frames_.size();
    const nlohmann::json k = nlohmann::json::parse(RunTool("keyframes --json " + Quote(path_)).out);
    // The second entry's first frame (a stream of one entry: a third in).
    const std::size_t entry =
        k.at("keyframes").size() > 1 ? k.at("keyframes")[1].at("number").get<std::size_t>() : count / 3;
    // The list below holds entry - 1, which in an unsigned type would wrap to a huge frame number
    // if entry were 0.
    ASSERT_GT(entry, 0u);
    // The first, the second, that frame and the frames around it, one in the
    // middle, the last two.
    for (std::size_t n :
         {std::size_t{0}, std::size_t{1}, entry - 1, entry, entry + 1, count / 2 + 1, count - 2, count - 1}) {
        SCOPED_TRACE("--start-frame " + std::to_string(n));
        const ToolRun r =
            RunTool("frames --json --md5 --start-frame " + std::to_string(n) + " --count 2 " + Quote(path_));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<nlohmann::json> got = JsonLines(r.out);
        // Two frames are asked for, but the last one has no successor: for n = count - 1, n + 1
        // equals count and one frame is due.
        ASSERT_EQ(got.size(), n + 1 < count ? 2u : 1u);
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Frame n + i of the full run is the measure: a start in the middle must give the same
            // number, picture, start and key flag as reading up to it.
            const nlohmann::json& want = frames_[n + i];
            EXPECT_EQ(got[i].at("number"), n + i);
            EXPECT_EQ(got[i].at("md5"), want.at("md5"));
            EXPECT_NEAR(got[i].at("start_ms").get<double>(), want.at("start_ms").get<double>(), 1e-6);
            EXPECT_EQ(got[i].at("time_ms"), got[i].at("start_ms"));
            EXPECT_EQ(got[i].at("key"), want.at("key"));
        }
        // The md5 lines agree.
        const ToolRun lines = RunTool("frames --start-frame " + std::to_string(n) + " --count 1 " + Quote(path_));
        ASSERT_EQ(LineCount(lines.out), 1);
        // The text after the last space still ends in the newline, so the expected md5 gets one
        // too.
        EXPECT_EQ(lines.out.substr(lines.out.rfind(' ') + 1), frames_[n].at("md5").get<std::string>() + "\n");
    }
    // Past the last frame: one error line, nothing delivered.
    const ToolRun past = RunTool("frames --start-frame " + std::to_string(count) + " " + Quote(path_));
    // Numbers begin at 0, so count itself is the first number without a frame.
    EXPECT_EQ(past.exitCode, 2);
    EXPECT_EQ(past.out, "");
    EXPECT_EQ(LineCount(past.err), 1) << past.err;
    EXPECT_NE(past.err.find("there is no frame " + std::to_string(count)), std::string::npos) << past.err;
    const ToolRun both = RunTool("frames --start 40 --start-frame 1 " + Quote(path_));
    // A start time and a start frame together are refused with one error line; neither quietly
    // wins.
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_EQ(LineCount(both.err), 1) << both.err;
}

INSTANTIATE_TEST_SUITE_P(Streams, ToolFrameNumbers,
                         ::testing::Values("sample", "mpeg2_ntsc", "mpeg2enc_pulldown", "conf-sony-ct1", "ts_mpeg2",
                                           "mplex_dvd"),
                         [](const auto& info) {
                             // gtest takes only letters, digits and underscores in a parameter
                             // name, so conf-sony-ct1 is shown as conf_sony_ct1.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
