// The progress line of frames, thumbs and timecodes: drawn in place on
// stderr with the pictures done, their rate and the time left, erased at the
// end; on a terminal only, never beside JSON or lines that go to the same
// terminal, and always with --progress.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// The last line drawn before the erasure; "" when the end is no erasure.
std::string LastDrawn(const std::string& err) {
    if (err.size() < 2 || err.back() != '\r') return {};
    const std::size_t blank = err.rfind('\r', err.size() - 2);
    if (blank == std::string::npos || blank == 0) return {};
    if (err.substr(blank + 1, err.size() - blank - 2).find_first_not_of(' ') != std::string::npos) return {};
    const std::size_t drawn = err.rfind('\r', blank - 1);
    return drawn == std::string::npos ? std::string() : err.substr(drawn + 1, blank - drawn - 1);
}

// qetm2v ARGS with stdout and stderr on one terminal: what the terminal shows.
std::string OnATerminal(const std::string& args) {
    std::string out;
    qet_test::RunCommand("script -qec " + Quote(Quote(QET_TOOL_PATH) + " " + args) + " /dev/null", &out);
    return out;
}

TEST(ToolWorkProgress, EachLongCommandDrawsItsPicturesAndErasesTheLine) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    const std::string dir = qet_test::TempDir();
    const std::string pictures = std::to_string(qet_test::FrameMd5s(source).size()) + " pictures";
    struct Case {
        std::string args, label, count;
    } cases[] = {
        {"frames --progress -o " + Quote(dir + "/md5.txt"), "frames [", pictures},
        {"timecodes --progress -o " + Quote(dir + "/tc.txt"), "timecodes [", pictures},
        {"thumbs --progress -o " + Quote(dir + "/sheet.png"), "thumbs [", " pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun quiet = RunTool(c.args.substr(0, c.args.find(" --progress")) +
                                      c.args.substr(c.args.find(" --progress") + 11) + " " + Quote(source));
        ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
        EXPECT_EQ(quiet.err, "") << "no line when stderr is no terminal";
        const ToolRun shown = RunTool(c.args + " " + Quote(source));
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_EQ(shown.err.find('\n'), std::string::npos) << "redrawn in place";
        const std::string last = LastDrawn(shown.err);
        EXPECT_EQ(last.rfind(c.label, 0), 0u) << shown.err;
        EXPECT_NE(last.find("100%"), std::string::npos) << last;
        EXPECT_NE(last.find(c.count), std::string::npos) << last;
        EXPECT_NE(last.find("/s"), std::string::npos) << last;
        EXPECT_NE(last.find(" left"), std::string::npos) << last;
    }
}

TEST(ToolWorkProgress, OnATerminalButNotBesideJsonOrItsOwnLines) {
    const std::string source = Quote(qet_test::TestStream("mpeg2_pal_open"));
    const std::string dir = qet_test::TempDir();
    EXPECT_NE(OnATerminal("frames -o " + Quote(dir + "/a.txt") + " " + source).find("frames ["), std::string::npos);
    EXPECT_NE(OnATerminal("thumbs -o " + Quote(dir + "/s.png") + " " + source).find("thumbs ["), std::string::npos);
    // Pictures into a file leave the terminal to the line as lines do.
    EXPECT_NE(OnATerminal("frames --format y4m -o " + Quote(dir + "/v.y4m") + " " + source).find("frames ["),
              std::string::npos);
    // Its lines on the terminal itself; JSON on it or in the file.
    const std::string lines = OnATerminal("frames --count 5 " + source);
    EXPECT_EQ(lines.find("frames ["), std::string::npos) << lines;
    EXPECT_NE(lines.find("40.000 40.000 "), std::string::npos) << lines;
    EXPECT_EQ(OnATerminal("frames --json -o " + Quote(dir + "/j.txt") + " " + source).find("frames ["),
              std::string::npos);
    EXPECT_EQ(OnATerminal("thumbs --json -o " + Quote(dir + "/s.png") + " " + source).find("thumbs ["),
              std::string::npos);
    EXPECT_EQ(OnATerminal("timecodes --json -o " + Quote(dir + "/t.txt") + " " + source).find("timecodes ["),
              std::string::npos);
    // Asked for, it is drawn beside JSON too.
    EXPECT_NE(OnATerminal("thumbs --json --progress -o " + Quote(dir + "/s.png") + " " + source).find("thumbs ["),
              std::string::npos);
}

}  // namespace
