// The command line as every command reads it: the one error line for each
// kind of mistake, values after "=" and repeated options, and help that
// lists each option in its usage line and fits a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::LineCount;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// The path comes back already quoted, so the tests splice it straight into argument strings and
// must not quote it again.
std::string Sample() { return Quote(std::string(QET_SOURCE_DIR) + "/samples/sample.m2v"); }

// Wrong command lines run through the real tool, and all three results are compared: exit status,
// standard error and standard output. A row that holds two mistakes also fixes which one is
// reported.
TEST(ToolOptions, EachMistakeIsOneLineAndExitTwo) {
    const std::string f = Sample();
    // The expected text leaves out the newline, which is added at the comparison. Several numeric
    // rows sit one step past a limit: 65 threads where 64 is the most, height 239 where 240 is the
    // least.
    const struct {
        std::string args, err;
    } cases[] = {
        {"info " + f + " --bogus", "qetm2v: unknown option --bogus"},
        {"info --bogus=3 " + f, "qetm2v: unknown option --bogus=3"},
        {"info -x " + f, "qetm2v: unknown option -x"},
        // Unknown before anything else that is wrong.
        {"thumbs " + f + " --colour red --columns 0", "qetm2v: unknown option --colour"},
        {"frames " + f + " -o", "qetm2v: option -o needs a value"},
        {"frames " + f + " --start=", "qetm2v: option --start needs a value"},
        {"info " + f + " --json=1", "qetm2v: option --json takes no value"},
        {"frames", "qetm2v: frames needs exactly one FILE (see qetm2v frames --help)"},
        {"frames " + f + " " + f, "qetm2v: frames needs exactly one FILE (see qetm2v frames --help)"},
        {"register " + f, "qetm2v: register takes no FILE (see qetm2v register --help)"},
        {"thumbs " + f, "qetm2v: thumbs needs -o SHEET.png"},
        {"frames " + f + " --count 1 --end 40", "qetm2v: give --count or --end, not both"},
        {"frames " + f + " --start-frame 1 --start 40", "qetm2v: give --start or --start-frame, not both"},
        {"frames " + f + " --count -1", "qetm2v: --count needs a whole number"},
        {"frames " + f + " --start-frame 1.5", "qetm2v: --start-frame needs a frame number (0 is the first)"},
        {"frames " + f + " --start 1e999", "qetm2v: --start needs a time in ms"},
        {"frames " + f + " --seek-mode 3", "qetm2v: --seek-mode is 0, 1 or 2"},
        {"frames " + f + " --jobs 300", "qetm2v: --jobs needs a whole number from 0 to 256 (0: one per core)"},
        {"info " + f + " --threads 65", "qetm2v: --threads needs a whole number from 0 to 64"},
        {"info " + f + " --pulldown Film", "qetm2v: --pulldown is auto, coded, honour or film"},
        {"info " + f + " --stream 0", "qetm2v: --stream needs a stream id, 1..65535 (decimal or 0x hex)"},
        {"plot " + f + " -o x.png --height 239", "qetm2v: --height needs a whole number of pixels from 240 to 4096"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        // Comparing the whole of standard error, not searching in it, is what makes a second line
        // or a usage dump fail.
        EXPECT_EQ(r.err, c.err + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(ToolOptions, ValuesAfterEqualsAndTheLastOfARepeatedOption) {
    const std::string f = Sample();
    // Here lines is how many lines frames should print. In the second row the later --count 3
    // replaces 5, so 3. The last row gives no end: with numbering from 0, frames 98 and 99 remain,
    // so it depends on the sample's length.
    const struct {
        std::string args;
        int lines;
    } cases[] = {
        {"--count=2", 2},
        {"--count 5 --count 3", 3},
        {"--count=4 --start=40 -o-", 4},
        {"--start-frame=98", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = RunTool("frames " + f + " " + c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(LineCount(r.out), c.lines);
    }
}

// The commands `qetm2v --help` lists.
std::vector<std::string> Commands() {
    const std::string out = RunTool("--help").out;
    std::vector<std::string> names;
    const std::size_t start = out.find("commands:\n");
    // The 10 is the length of "commands:" with its newline. Without that heading the scan starts
    // at the end of the text and the list stays empty, which the caller's minimum count catches.
    for (std::size_t at = start == std::string::npos ? out.size() : start + 10; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        if (line.rfind("  ", 0) != 0) break;
        // The name runs from column 2 to the next space: for "  info  text" that space is at 6, so
        // 4 characters are taken.
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
        at = end + 1;
    }
    return names;
}

TEST(ToolOptions, UsageLineNamesEveryOptionRowAndHelpFitsEightyColumns) {
    const std::vector<std::string> commands = Commands();
    // A fatal check, since with an empty list the loop below would pass without testing anything.
    ASSERT_GE(commands.size(), 10u);
    for (const std::string& name : commands) {
        SCOPED_TRACE(name);
        const std::string help = RunTool(name + " --help").out;
        // The usage part ends at the first blank line. Option rows are counted only beyond it, so
        // a wrapped usage line that starts with an option is not taken for a row.
        const std::string usage = help.substr(0, help.find("\n\n"));
        int rows = 0;
        for (std::size_t at = 0; at < help.size();) {
            const std::size_t end = help.find('\n', at);
            const std::string line = help.substr(at, end - at);
            // The limit is in bytes, so a character outside ASCII counts more than once.
            EXPECT_LE(line.size(), 80u) << line;
            // An option's row: "  --name VALUE  text"; its usage item is
            // "[--name" or "| --name", or "--name" bare when it is needed.
            if (line.rfind("  -", 0) == 0 && at > usage.size()) {
                ++rows;
                const std::string option = line.substr(2, line.find(' ', 2) - 2);
                // The character after the name matters: without it, --start would be found inside
                // --start-frame and a missing option would go unnoticed.
                EXPECT_TRUE(usage.find("[" + option + " ") != std::string::npos ||
                            usage.find("[" + option + "]") != std::string::npos ||
                            usage.find("| " + option + " ") != std::string::npos ||
                            usage.find(" " + option + " ") != std::string::npos)
                    << option << " is not in\n"
                    << usage;
            }
            at = end + 1;
        }
        // Guards against a changed row layout, where no row would be recognised and the usage
        // check would never run.
        EXPECT_GE(rows, 1);
        EXPECT_NE(help.find("\nexit status: 0 "), std::string::npos);
    }
    // Options that exclude each other share one bracket.
    const std::string frames = RunTool("frames --help").out;
    EXPECT_NE(frames.find("[--start MS | --start-frame N]"), std::string::npos) << frames;
    EXPECT_NE(frames.find("[--count K | --end MS]"), std::string::npos) << frames;
    // An option the command cannot do without stands bare, with no bracket.
    EXPECT_NE(RunTool("thumbs --help").out.find(" FILE -o SHEET.png "), std::string::npos);
}

// The rows are matched as literal text, spacing included, so a changed limit, default or column
// width must be changed here too.
TEST(ToolOptions, HelpRowsShowTheRangesTheValuesAreCheckedAgainst) {
    const std::string thumbs = RunTool("thumbs --help").out;
    EXPECT_NE(thumbs.find("  --columns C      pictures per row, 1 to 100 (default 5)\n"), std::string::npos) << thumbs;
    const std::string plot = RunTool("plot --help").out;
    EXPECT_NE(plot.find("  --width W        the picture's width in pixels, 320 to 8192 (default 1280)\n"),
              std::string::npos)
        << plot;
    const std::string info = RunTool("info --help").out;
    // The match stops at the semicolon, leaving the rest of the row free to change. The upper
    // limit agrees with the first test, where 65 is refused.
    EXPECT_NE(info.find("  --threads N      decoder slice threads, 0 to 64;"), std::string::npos) << info;
    // Each value of --format is a row of its own.
    const std::string frames = RunTool("frames --help").out;
    // The newline before and the space after tie the match to the start of a row and to the whole
    // format name.
    for (const char* format : {"md5", "json", "raw", "y4m", "png"})
        EXPECT_NE(frames.find(std::string("\n  --format ") + format + " "), std::string::npos) << format;
}

}  // namespace
