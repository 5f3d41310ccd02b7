// frames and thumbs with --jobs: readers decoding parts of the file side by
// side hand on exactly what one reader delivers, for every output format and
// range, on bare streams of ffmpeg and mpeg2enc (pulldown), field pictures
// and a transport stream; the raw bytes equal ffmpeg's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// Compares runs of the tool that differ only in --jobs, taking the run without it as the
// reference. StreamPath turns a short name into a file from the source tree, the conformance
// corpus or the generated streams, and Frames runs the command on it. The parameterised tests
// cover formats and ranges on several streams. The single ones cover damaged input, ffmpeg's own
// output, PNG files, contact sheets and bad arguments. Most first check that the reference run
// produced something, since two empty results would also be equal.
std::string StreamPath(const std::string& name) {
    if (name == "sample") return std::string(QET_SOURCE_DIR) + "/samples/sample.m2v";
    if (name.rfind("conf-", 0) == 0) return qet_test::CorpusStream(name + ".m2v");
    return qet_test::TestStream(name);
}

// What `qetm2v frames FILE ARGS` writes (for raw and y4m its md5sum), and its
// exit status and stderr.
ToolRun Frames(const std::string& path, const std::string& args, bool digest) {
    // For raw pictures the digest stands in for the bytes, so the strings compared and printed on
    // failure stay short.
    return RunTool("frames " + Quote(path) + " " + args, digest ? "| md5sum" : "");
}

class ToolJobs : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        path_ = StreamPath(GetParam());
        // Checked in SetUp, after path_ is set, so a skip keeps the test body from running on an
        // empty path.
        QET_SKIP_WITHOUT_CORPUS(path_);
    }
    std::string path_;
};

TEST_P(ToolJobs, EveryFormatEqualsOneJob) {
    struct Format {
        std::string args;
        bool digest;
    };
    for (const Format& f : {Format{"--format md5", false}, Format{"--format json --md5", false},
                            Format{"--format raw", true}, Format{"--format y4m", true}}) {
        const ToolRun one = Frames(path_, f.args, f.digest);
        ASSERT_EQ(one.exitCode, 0) << f.args << ": " << one.err;
        // A digest is a single line whatever its input, so the line count only means something for
        // the text formats.
        if (!f.digest) {
            ASSERT_GT(LineCount(one.out), 20) << f.args;
        }
        for (const char* jobs : {"--jobs 3", "--jobs 0"}) {
            const ToolRun many = Frames(path_, f.args + " " + jobs, f.digest);
            EXPECT_EQ(many.exitCode, 0) << f.args << " " << jobs << ": " << many.err;
            EXPECT_EQ(many.out, one.out) << f.args << " " << jobs;
            // Messages are compared too, so several readers may not add, lose or repeat a line on
            // stderr.
            EXPECT_EQ(many.err, one.err) << f.args << " " << jobs;
        }
    }
}

TEST_P(ToolJobs, RangesEqualOneJob) {
    // The ranges start and stop by frame number and by time in different pairings. --count 1
    // leaves fewer pictures than the four jobs, and the last range runs to the end of the stream.
    for (const std::string range :
         {"--start-frame 37 --count 41", "--start 1234.5 --end 2900", "--start 700 --seek-mode 1 --count 30",
          "--start-frame 5 --end 1500", "--count 1", "--start 2000"}) {
        const ToolRun one = Frames(path_, "--format json --md5 " + range, false);
        ASSERT_EQ(one.exitCode, 0) << range << ": " << one.err;
        // An empty range would make the comparison below pass without testing anything.
        ASSERT_GT(LineCount(one.out), 0) << range;
        const ToolRun many = Frames(path_, "--format json --md5 --jobs 4 " + range, false);
        EXPECT_EQ(many.exitCode, 0) << range << ": " << many.err;
        EXPECT_EQ(many.out, one.out) << range;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ToolJobs,
                         ::testing::Values("sample", "mpeg2_pal_open", "mpeg2enc_pulldown", "conf-sony-ct1",
                                           "ts_mpeg2"),
                         [](const auto& info) {
                             // Googletest allows only letters, digits and underscores in these
                             // names, so "conf-sony-ct1" becomes "conf_sony_ct1".
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Runs of zeros in the middle of the stream: the damage the part readers
// met is added up into the same summary line as one reader's.  One slice
// thread each: how libavcodec conceals a damaged picture with several
// depends on their timing.
TEST(ToolJobsDamage, TheSummaryAddsUpThePartReaders) {
    std::vector<unsigned char> bytes = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_pal_open"));
    // With more than 200000 bytes the loop below always fits three runs, so the damage is spread
    // over separate places in the file.
    ASSERT_GT(bytes.size(), 200000u);
    // For 300000 bytes the runs start at 100000, 175000 and 250000. The next start, 325000, lies
    // past the end, and the condition keeps each fill of 20000 inside the vector.
    for (std::size_t at = bytes.size() / 3; at + 20000 < bytes.size(); at += bytes.size() / 4)
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + 20000), 0);
    const std::string path = qet_test::TempDir() + "/zeroed.m2v";
    qet_test::WriteFileBytes(path, bytes);
    const ToolRun one = Frames(path, "--format md5 --threads 1", false);
    // Damage gives exit status 1 and exactly one line on stderr. The run with four jobs has to
    // match both, along with the digests.
    ASSERT_EQ(one.exitCode, 1) << one.err;
    ASSERT_EQ(LineCount(one.err), 1) << one.err;
    const ToolRun many = Frames(path, "--format md5 --threads 1 --jobs 4", false);
    EXPECT_EQ(many.exitCode, one.exitCode);
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
}

TEST(ToolJobsAgainstFfmpeg, RawBytesEqualFfmpegs) {
    for (const std::string name : {"sample", "mpeg2_pal_closed"}) {
        const std::string path = StreamPath(name);
        const ToolRun ours = Frames(path, "--format raw --pulldown coded --jobs 4", true);
        ASSERT_EQ(ours.exitCode, 0) << ours.err;
        std::string theirs;
        ASSERT_EQ(qet_test::RunCommand("ffmpeg -v error -i " + Quote(path) + " -f rawvideo - | md5sum", &theirs), 0);
        // Both sides are md5sum's output for standard input, with the same file label, so the
        // lines can be compared whole.
        EXPECT_EQ(ours.out, theirs) << name;
    }
}

TEST(ToolJobsPng, PicturesEqualOneJobs) {
    const std::string path = StreamPath("mpeg2_pal_open");
    std::vector<std::vector<unsigned char>> sets[2];
    for (int i = 0; i < 2; ++i) {
        const std::string dir = qet_test::TempDir();
        const ToolRun r = RunTool("frames " + Quote(path) + " --start-frame 10 --count 30 --format png -o " +
                                  Quote(dir + "/p_%03d.png") + (i ? " --jobs 3" : ""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Reads one name beyond the 30 pictures asked for. A file that does not exist reads as
        // empty, which the checks after the loop rely on.
        for (int n = 1; n <= 31; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/p_%03d.png", n);
            sets[i].push_back(qet_test::ReadFileBytes(dir + name));
        }
    }
    // Names count from 1 and the vector from 0, so index 29 is p_030.png and index 30 is
    // p_031.png.
    EXPECT_FALSE(sets[0][29].empty());
    EXPECT_TRUE(sets[0][30].empty());  // 30 pictures, no more
    EXPECT_EQ(sets[1], sets[0]);
}

TEST(ToolJobsThumbs, SheetEqualsOneJobs) {
    const std::string path = StreamPath("mpeg2_pal_open");
    std::vector<unsigned char> sheets[2];
    nlohmann::json outs[2];
    for (int i = 0; i < 2; ++i) {
        const std::string sheet = qet_test::TempDir() + "/sheet.png";
        const ToolRun r = RunTool("thumbs " + Quote(path) + " -o " + Quote(sheet) + " --json" + (i ? " --jobs 4" : ""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        outs[i] = nlohmann::json::parse(r.out);
        // This field is dropped before the comparison, so that only what describes the sheet
        // itself has to agree.
        outs[i].erase("output");
        sheets[i] = qet_test::ReadFileBytes(sheet);
    }
    // Rules out a pair of missing or nearly empty sheets, which would compare equal as well.
    EXPECT_GT(sheets[0].size(), 1000u);
    EXPECT_EQ(sheets[1], sheets[0]);
    EXPECT_EQ(outs[1], outs[0]);
}

TEST(ToolJobsUsage, RefusesABadCount) {
    const std::string path = StreamPath("sample");
    // A negative number, a word, a count above the limit and a fraction. Zero is not among them,
    // as the format test uses it as a valid count.
    for (const char* bad : {"--jobs -1", "--jobs x", "--jobs 257", "--jobs 2.5"}) {
        const ToolRun r = Frames(path, bad, false);
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("--jobs needs a whole number"), std::string::npos) << bad << ": " << r.err;
    }
}

}  // namespace
