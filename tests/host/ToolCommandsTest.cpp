// Every qetm2v subcommand on ffmpeg-made, mpeg2enc-made and conformance
// streams, their --help, and the progress bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::PngSize;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

using qet_tool_test::Md5Column;

// The parameter is a stream name. Each name runs as its own test, so one failing stream does not
// hide the results of the others.
class EveryCommand : public ::testing::TestWithParam<std::string> {
protected:
    // The rfind call with position 0 only asks whether the name begins with "conf-". Such names
    // are looked up in the corpus and the rest among the test streams, so a new corpus entry in
    // the list below needs that prefix.
    std::string Source() const {
        const std::string& name = GetParam();
        return name.rfind("conf-", 0) == 0 ? qet_test::CorpusStream(name) : qet_test::TestStream(name);
    }
};

// The first info report is the baseline: the entries list and the info read back through a saved
// index must agree with it, while the picture digests are held against a separate reference list.
// Steps whose output is parsed or reused use ASSERT on the exit code, because parsing the output
// of a failed run would throw and bury the tool's own message.
TEST_P(EveryCommand, AgreesWithItselfAndWithFfmpeg) {
    const std::string source = Source();
    QET_SKIP_WITHOUT_CORPUS(source);
    const std::string q = Quote(source);

    ToolRun test = RunTool("test " + q);
    EXPECT_EQ(test.exitCode, 0) << test.err;
    EXPECT_EQ(test.out, "yes\n");

    ToolRun info = RunTool("info --json " + q);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json i = nlohmann::json::parse(info.out);
    EXPECT_GT(i.at("duration_ms").get<double>(), 0.0);
    EXPECT_GT(i.at("entry_count").get<int>(), 0);
    EXPECT_TRUE(i.at("format").is_object());

    ToolRun entries = RunTool("entries --json " + q);
    ASSERT_EQ(entries.exitCode, 0) << entries.err;
    const nlohmann::json e = nlohmann::json::parse(entries.out);
    // The count is read as size_t because size() is unsigned, which avoids a signed comparison.
    EXPECT_EQ(e.at("entries").size(), i.at("entry_count").get<std::size_t>());
    EXPECT_EQ(e.at("duration_ms"), i.at("duration_ms"));

    const std::string doc = qet_test::TempDir() + "/index.xml";
    ToolRun index = RunTool("index " + q + " -o " + Quote(doc));
    ASSERT_EQ(index.exitCode, 0) << index.err;
    // The same stream is opened again, this time with the index document just written. The
    // index_source check matters because a fresh scan that ignored the document would give the
    // same count and duration.
    ToolRun restored = RunTool("info --json --settings " + Quote(doc) + " " + q);
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const nlohmann::json ri = nlohmann::json::parse(restored.out);
    EXPECT_EQ(ri.at("index_source"), "restored");
    EXPECT_EQ(ri.at("entry_count"), i.at("entry_count"));
    // The document holds times to the microsecond.
    EXPECT_NEAR(ri.at("duration_ms").get<double>(), i.at("duration_ms").get<double>(), 1e-6);

    ToolRun frames = RunTool("frames " + q);
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    // Whole lists are compared, so a missing, extra or reordered picture fails just as a wrongly
    // decoded one does.
    EXPECT_EQ(Md5Column(frames.out), qet_test::FrameMd5s(source));

    ToolRun compressed = RunTool("frames --compressed " + q);
    ASSERT_EQ(compressed.exitCode, 0) << compressed.err;
    EXPECT_GT(qet_tool_test::LineCount(compressed.out), 0);

    const std::string dir = qet_test::TempDir();
    ToolRun thumbs = RunTool("thumbs " + q + " -o " + Quote(dir + "/sheet.png"));
    ASSERT_EQ(thumbs.exitCode, 0) << thumbs.err;
    // A successful run must also be silent on stderr, so a stray warning fails here even with exit
    // code 0.
    EXPECT_EQ(thumbs.err, "");
    EXPECT_NE(PngSize(dir + "/sheet.png").first, 0u);
}

INSTANTIATE_TEST_SUITE_P(Tool, EveryCommand,
                         ::testing::Values("mpeg2_pal_open", "mpeg2_pal_closed", "mpeg2_ntsc", "mpeg2_film",
                                           "mpeg2_interlaced", "mpeg2_422", "mpeg1_cif", "mpeg2enc_pal",
                                           "mpeg2enc_ntsc_closed", "mpeg2enc_film", "mpeg2enc_mpeg1",
                                           "conf-sony-ct1.m2v", "conf-tcela-8-fp-dp.m2v",
                                           "conf-tek7-422-smallslices.m2v", "conf-compcore-ccm1.m1v",
                                           "conf-walken-interlaced-12x12.m2v",
                                           "conf-walken-repeat-sequence-aspect.m2v"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so other characters become underscores:
                             // "conf-sony-ct1.m2v" turns into "conf_sony_ct1_m2v". Two parameters
                             // must not map to the same result, since test names have to be
                             // unique.
                             std::string name;
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char can hold.
                             for (char ch : info.param) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// The commands `qetm2v --help` lists.
std::vector<std::string> ListedCommands() {
    ToolRun help = RunTool("--help");
    std::vector<std::string> names;
    const std::size_t start = help.out.find("commands:\n");
    if (start == std::string::npos) return names;
    // The 10 is the length of "commands:\n", so the walk starts at the first line after the
    // heading.
    for (std::size_t at = start + 10; at < help.out.size();) {
        std::size_t end = help.out.find('\n', at);
        const std::string line = help.out.substr(at, end - at);
        // The list ends at the first line that is not indented by two spaces, a blank line
        // included.
        if (line.rfind("  ", 0) != 0) break;
        // The name runs from column 2 to the next space. For "  info  text" the space is found at
        // 6, and 6 - 2 gives the four letters of "info".
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
        at = end + 1;
    }
    return names;
}

TEST(ToolCommands, EverySubcommandHasHelp) {
    const std::vector<std::string> names = ListedCommands();
    // These names are checked first because an empty list, which is what a missing heading gives,
    // would let the loop below pass without running anything.
    for (const char* expected : {"test", "info", "entries", "index", "frames", "thumbs", "register", "unregister"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The three spellings must behave alike: exit 0, usage as the very first text on stdout,
        // and nothing on stderr.
        for (const std::string& form : {name + " --help", name + " -h", "help " + name}) {
            ToolRun r = RunTool(form);
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out.rfind("usage: qetm2v " + name, 0), 0u) << r.out;
            EXPECT_NE(r.out.find("exit status"), std::string::npos);
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(ToolCommands, ScanPauseAndThreadsOptions) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    const std::string q = Quote(source);
    for (const char* name : {"info", "entries", "index", "frames", "thumbs"}) {
        SCOPED_TRACE(name);
        ToolRun help = RunTool(std::string(name) + " --help");
        EXPECT_NE(help.out.find("--scan-pause MS"), std::string::npos);
        EXPECT_NE(help.out.find("--threads N"), std::string::npos);
    }
    // Each case pairs an option with the start of its message. Only that start is matched, so the
    // wording after "needs" can change freely.
    struct Bad {
        const char* args;
        const char* message;
    } bad[] = {
        {"--scan-pause 1001", "--scan-pause needs"}, {"--scan-pause -1", "--scan-pause needs"},
        {"--scan-pause 5ms", "--scan-pause needs"},  {"--threads 65", "--threads needs"},
        {"--threads two", "--threads needs"},        {"--threads ''", "--threads needs"},
    };
    // Too large, negative, suffixed, non-numeric and empty values must be refused as usage errors
    // with exit code 2, not rounded or ignored.
    for (const Bad& b : bad) {
        ToolRun r = RunTool(std::string("info ") + b.args + " " + q);
        EXPECT_EQ(r.exitCode, 2) << b.args;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << b.args << ": " << r.err;
    }
    // Threads and pauses change nothing in what is delivered.
    const std::vector<std::string> want = qet_test::FrameMd5s(source);
    // Zero is an accepted value for both options. Each run is compared with the same ordered list,
    // so pictures must come out in order however many threads work on them.
    for (const char* args : {"--threads 1", "--threads 3 --scan-pause 20", "--threads 0 --scan-pause 0"}) {
        ToolRun frames = RunTool(std::string("frames ") + args + " " + q);
        ASSERT_EQ(frames.exitCode, 0) << args << ": " << frames.err;
        EXPECT_EQ(Md5Column(frames.out), want) << args;
    }
}

// Removes a test's directory when the test ends, not only when the program does.
struct RemovedAtEnd {
    std::string dir;
    ~RemovedAtEnd() {
        std::error_code ec;
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the whole test program.
        std::filesystem::remove_all(dir, ec);
    }
};

TEST(ToolCommands, ProgressBarOnlyWhenAskedAndClearedAtTheEnd) {
    // The scan must outlast a few of the opening's polls while the file takes
    // a few megabytes on disk: a short stream twice, with 200 MB of zero
    // stuffing (legal before a start code) between them left as a hole.
    const std::string dir = qet_test::TempDir();
    // This stands before the first ASSERT because a failed ASSERT returns from the test at once,
    // and the destructor still runs then.
    const RemovedAtEnd cleanup{dir};
    const std::string part = dir + "/part.m2v", big = dir + "/big.m2v";
    // Equal minimum and maximum rates keep the size predictable: 2 s at 8 Mbit/s is about 2 MB.
    ASSERT_EQ(qet_test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 2 -c:v mpeg2video "
                                   "-g 12 -b:v 8M -minrate 8M -maxrate 8M -bufsize 2M -f mpeg2video " +
                                   Quote(part) + " 2>&1"),
              0);
    const std::vector<unsigned char> stream = qet_test::ReadFileBytes(part);
    ASSERT_FALSE(stream.empty());
    qet_test::WriteFileBytes(big, stream);
    // Growing the file fills it with zeros: 200 << 20 is 209,715,200 bytes after the first copy.
    // This must come before the append, so that the second copy lands behind the gap.
    std::filesystem::resize_file(big, stream.size() + (std::uintmax_t(200) << 20));
    {
        // Append mode keeps the existing content and writes at the new end. The enclosing block
        // closes the file before the tool opens it.
        std::ofstream tail(big, std::ios::binary | std::ios::app);
        tail.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        ASSERT_TRUE(tail.flush());
    }
    // This run without the option also supplies the report that the run with the bar is compared
    // with at the end.
    ToolRun quiet = RunTool("info " + Quote(big));
    ASSERT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "") << "no bar when stderr is no terminal";

    // Pauses between the pieces (the tool has none by default) keep it polling.
    ToolRun shown = RunTool("info --progress --scan-pause 200 " + Quote(big));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.err.find('\n'), std::string::npos) << "the bar is redrawn in place";
    EXPECT_NE(shown.err.find("\rindexing ["), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("MB/s"), std::string::npos);
    EXPECT_NE(shown.err.find(" left"), std::string::npos);
    // The last thing written blanks the line and returns to its start.
    ASSERT_GE(shown.err.size(), 2u);
    EXPECT_EQ(shown.err.back(), '\r');
    // The search starts at size - 2 to step over the final carriage return and find the one before
    // it. With 20 characters and returns at 12 and 19, the text checked is the six characters from
    // 13 to 18, which must all be spaces.
    const std::size_t lastDraw = shown.err.rfind('\r', shown.err.size() - 2);
    EXPECT_EQ(shown.err.substr(lastDraw + 1, shown.err.size() - lastDraw - 2).find_first_not_of(' '),
              std::string::npos);
    // Text from "opened in:" onwards depends on how long the run took, so that part is taken from
    // the shown output itself. Everything before it must be identical, which proves the bar leaves
    // the report untouched.
    EXPECT_EQ(shown.out,
              quiet.out.substr(0, quiet.out.find("opened in:")) + shown.out.substr(shown.out.find("opened in:")));
}

}  // namespace
