// Every subcommand that reads a file, on damaged inputs: a clear one-line
// error or a best-effort result, never a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/StreamEdits.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::PngSize;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

using Bytes = std::vector<unsigned char>;

// Each damage is a named function that builds a broken copy of a good stream and leaves the
// original alone. The parameterized test writes one broken copy per damage to a temporary
// directory and runs the whole command table on it, so a new row in either table is crossed with
// the other. Runs are judged by exit code, error text and, for contact sheets, a PNG that decodes.
// The last test takes the truncated stream alone and compares its pictures with reference
// checksums.
struct Damage {
    std::string name;
    Bytes (*make)(const Bytes& good);
};

// GoogleTest finds this overload by argument lookup and prints the damage's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Keeps a third of the stream plus 777 bytes, so 300000 bytes become 100777. The end stays inside
// the input only from about 1.2 kB up.
Bytes Truncated(const Bytes& good) { return Bytes(good.begin(), good.begin() + good.size() / 3 + 777); }
Bytes CutInTheFirstPicture(const Bytes& good) { return Bytes(good.begin(), good.begin() + 3000); }
Bytes GarbageFirst(const Bytes& good) {
    std::mt19937 gen(3);
    Bytes b;
    b.reserve(40000 + good.size());
    // No zero bytes, so the garbage holds no start code.
    for (int i = 0; i < 40000; ++i) b.push_back(static_cast<unsigned char>(1 + gen() % 255));
    std::copy(good.begin(), good.end(), std::back_inserter(b));
    return b;
}
Bytes ZeroedRuns(const Bytes& good) {
    Bytes b = good;
    // The bound keeps each fill of 30000 bytes inside the buffer. With 700000 bytes the runs begin
    // at 100000, 275000, 450000 and 625000, and the next start, 800000, ends the loop.
    for (std::size_t at = b.size() / 7; at + 30000 < b.size(); at += b.size() / 4)
        std::fill(b.begin() + at, b.begin() + at + 30000, 0);
    return b;
}
Bytes RandomBytes(const Bytes&) {
    std::mt19937 gen(11);
    Bytes b(200000);
    for (auto& x : b) x = static_cast<unsigned char>(gen());
    return b;
}
Bytes Empty(const Bytes&) { return {}; }
Bytes HeadersOnly(const Bytes& good) {
    // A sequence header and a GOP header, then the stream stops.
    Bytes b(good.begin(), good.begin() + 200);
    return b;
}

const Damage kDamages[] = {
    {"truncated", Truncated},        {"cut_in_first_picture", CutInTheFirstPicture},
    {"garbage_first", GarbageFirst}, {"zeroed_runs", ZeroedRuns},
    {"random_bytes", RandomBytes},   {"empty", Empty},
    {"headers_only", HeadersOnly},
};

// The subcommand arguments after FILE; %O is a fresh output path.
const char* const kCommands[] = {
    "test",
    "info",
    "info --json",
    "entries --json",
    "index -o %O.xml",
    "frames",
    "frames --compressed",
    "frames --start 1500 --count 5",
    "frames --format y4m -o %O.y4m",
    "frames --format png --count 3 -o %O_%d.png",
    "thumbs -o %O.png",
    "thumbs --every 0.5 -o %O.png",
};

class DamagedInput : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedInput, EveryCommandEndsWithAnAnswerOrOneErrorLine) {
    const Bytes good = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_pal_open"));
    // The makers slice at offsets such as 3000 and rely on a longer input, so a short source has
    // to stop the test here.
    ASSERT_GT(good.size(), 100000u);
    const std::string dir = qet_test::TempDir();
    const std::string file = dir + "/damaged.m2v";
    qet_test::WriteFileBytes(file, GetParam().make(good));

    int n = 0;
    for (std::string args : kCommands) {
        SCOPED_TRACE(args);
        const std::string out = dir + "/out" + std::to_string(n++);
        if (auto at = args.find("%O"); at != std::string::npos) args.replace(at, 2, out);
        // FILE goes between the subcommand and its options: "frames --compressed" runs as frames,
        // the quoted file, then --compressed. A lone word such as "test" has no space, so it is
        // taken whole and nothing follows the file.
        ToolRun r = RunTool(args.substr(0, args.find(' ')) + " " + Quote(file) +
                                (args.find(' ') == std::string::npos ? "" : args.substr(args.find(' '))),
                            "", 60);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 2) << "exit " << r.exitCode << "\n" << r.err;
        if (r.exitCode == 2) {
            EXPECT_EQ(qet_tool_test::LineCount(r.err), 1) << r.err;
            EXPECT_EQ(r.err.rfind("qetm2v: ", 0), 0u) << r.err;
        }
        if (r.exitCode == 0 && args.rfind("thumbs", 0) == 0) {
            EXPECT_NE(PngSize(out + ".png").first, 0u) << "the sheet does not decode";
        }
    }
}

// The damage names become test name suffixes, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tool, DamagedInput, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST(ToolDamagedInput, BestEffortOnATruncatedStream) {
    // The pictures before the cut still come out, identical to ffmpeg's.
    const Bytes good = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_pal_open"));
    const std::string dir = qet_test::TempDir();
    const std::string file = dir + "/truncated.m2v";
    qet_test::WriteFileBytes(file, Truncated(good));
    ToolRun r = RunTool("frames " + Quote(file));
    // Partly delivered: the summary line and exit 1.
    ASSERT_EQ(r.exitCode, 1) << r.err;
    const std::string summary =
        "qetm2v: " + file + ": " + std::to_string(qet_tool_test::LineCount(r.out)) + " pictures delivered, ";
    EXPECT_EQ(r.err.rfind(summary, 0), 0u) << r.err;
    EXPECT_EQ(qet_tool_test::LineCount(r.err), 1) << r.err;
    const std::vector<std::string> reference = qet_test::FrameMd5s(file);
    ASSERT_GT(reference.size(), 20u);
    const std::vector<std::string> ours = qet_tool_test::Md5Column(r.out);
    ASSERT_GE(ours.size(), reference.size() - 1);
    // ffmpeg may add one partly decoded last picture.
    for (std::size_t i = 0; i + 1 < reference.size(); ++i) EXPECT_EQ(ours[i], reference[i]) << "picture " << i;

    const std::string sheet = dir + "/sheet.png";
    ToolRun thumbs = RunTool("thumbs " + Quote(file) + " -o " + Quote(sheet));
    EXPECT_TRUE(thumbs.exitCode == 0 || thumbs.exitCode == 1) << thumbs.err;
    EXPECT_NE(PngSize(sheet).first, 0u);
}

// libavcodec logs an error for every picture of this stream ("interlaced
// frame in progressive sequence") and decodes each one right: the run is
// whole.
TEST(ToolDamagedInput, ErrorLinesOfLibavcodecOnAStreamItDecodesRightAreNoDamage) {
    const std::string original = qet_test::TestStream("mpeg2_no_b");
    const std::string file = qet_test::TempDir() + "/flagged.m2v";
    qet_test::WriteFileBytes(file, qet_test::InterlacedFlagInProgressiveSequence(qet_test::ReadFileBytes(original)));
    const ToolRun r = RunTool("frames " + Quote(file));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(qet_tool_test::Md5Column(r.out), qet_test::FrameMd5s(original));
    // The premise: libavcodec does complain, as -v shows.
    const ToolRun talking = RunTool("-v frames " + Quote(file));
    EXPECT_EQ(talking.exitCode, 0) << talking.err;
    EXPECT_NE(talking.err.find("interlaced frame in progressive sequence"), std::string::npos) << talking.err;
}

// No intra-coded picture at all: no entry, yet every picture libavcodec makes
// of the stream is delivered, and the summary says what is missing.
TEST(ToolDamagedInput, AStreamWithoutEntriesIsReadFromItsFirstByteAndSaysSo) {
    const std::string file = qet_test::TempDir() + "/no_entry.m2v";
    qet_test::WriteFileBytes(
        file, qet_test::IntraCodedAsPredictive(qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_pal_open"))));
    const ToolRun r = RunTool("frames " + Quote(file));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(qet_tool_test::LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(" damaged, no random-access entry\n"), std::string::npos) << r.err;
    // ffmpeg's pictures, the first of which libavcodec gives out twice.
    std::vector<std::string> reference = qet_test::FrameMd5s(file);
    reference.erase(std::unique(reference.begin(), reference.end()), reference.end());
    EXPECT_EQ(qet_tool_test::Md5Column(r.out), reference);
    EXPECT_GT(reference.size(), 100u);
}

}  // namespace
