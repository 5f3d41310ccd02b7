// The files ffms2's tools read, as ffmsindex writes them for the same file:
// keyframes --format ffms2 ("# keyframe format v1") and timecodes ("#
// timecode format v2").  Byte for byte for closed groups of pictures; for
// open ones ffms2 numbers an intra picture where it lies in coding order,
// before the two B-pictures shown ahead of it, where qetm2v numbers the
// first picture delivered from the entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/DocumentEdits.h"
#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ffmsindex's key-frame and timecode files for path: {keyframes, timecodes}.
std::pair<std::string, std::string> FfmsindexFiles(const std::string& path) {
    const std::string index = qet_test::TempDir() + "/index.ffindex";
    EXPECT_EQ(qet_test::RunCommand("ffmsindex -f -k -c " + Quote(path) + " " + Quote(index) + " >/dev/null 2>&1"), 0);
    return {qet_test::ReadFileText(index + "_track00.kf.txt"), qet_test::ReadFileText(index + "_track00.tc.txt")};
}

class ToolPeerFormats : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (qet_test::RunCommand("command -v ffmsindex >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ffmsindex is not installed (Debian's ffmsindex package)";
        path_ = qet_test::TestStream(GetParam());
    }
    std::string path_;
};

TEST_P(ToolPeerFormats, KeyframesAndTimecodesAsFfmsindexWritesThem) {
    const auto [ffmsKeyframes, ffmsTimecodes] = FfmsindexFiles(path_);
    const ToolRun keyframes = RunTool("keyframes --format ffms2 " + Quote(path_));
    ASSERT_EQ(keyframes.exitCode, 0) << keyframes.err;
    const std::vector<std::string> ours = Lines(keyframes.out), theirs = Lines(ffmsKeyframes);
    ASSERT_GE(theirs.size(), 3u) << ffmsKeyframes;
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(ours[0], "# keyframe format v1");
    EXPECT_EQ(ours[0], theirs[0]);
    EXPECT_EQ(ours[1], theirs[1]);
    // The same numbers as keyframes' own list.
    const std::vector<std::string> listed = Lines(RunTool("keyframes " + Quote(path_)).out);
    for (std::size_t i = 2; i < ours.size(); ++i)
        EXPECT_EQ(listed[i].substr(0, listed[i].find(' ')), ours[i]) << "entry " << i - 2;
    const bool closed = GetParam().find("closed") != std::string::npos || GetParam().find("no_b") != std::string::npos;
    if (closed) {
        EXPECT_EQ(keyframes.out, ffmsKeyframes);
    }

    // Timecodes: ffms2 writes two decimals, qetm2v up to three.
    const ToolRun timecodes = RunTool("timecodes " + Quote(path_));
    ASSERT_EQ(timecodes.exitCode, 0) << timecodes.err;
    const std::vector<std::string> times = Lines(timecodes.out), peer = Lines(ffmsTimecodes);
    ASSERT_EQ(times.size(), peer.size());
    EXPECT_EQ(times[0], peer[0]);
    for (std::size_t i = 1; i < times.size(); ++i)
        ASSERT_NEAR(std::strtod(times[i].c_str(), nullptr), std::strtod(peer[i].c_str(), nullptr), 0.0051)
            << "frame " << i - 1;
}

// An index restored from a document without picture numbers: the entries'
// numbers (and the frame count) come from the pictures' times, the same as
// the index would give, in every form keyframes writes; open groups of a
// bare stream and a transport stream.
TEST(ToolKeyframes, WithoutNumbersInTheIndexTheyComeFromThePicturesTimes) {
    for (const std::string name : {"mpeg2_pal_open", "ts_mpeg2"}) {
        SCOPED_TRACE(name);
        const std::string path = qet_test::TestStream(name);
        // As an older build wrote it: no numbers, nor the checksum that covers them.
        const std::string bare = qet_tool_test::DocumentWithout(path, {"PictureNumbers", "TableChecksum"});
        const ToolRun info = RunTool("info --json --settings " + Quote(bare) + " " + Quote(path));
        ASSERT_EQ(info.exitCode, 0) << info.err;
        const nlohmann::json facts = nlohmann::json::parse(info.out);
        EXPECT_EQ(facts.at("index_source"), "restored");
        EXPECT_TRUE(facts.at("frame_count").is_null()) << "the index itself has no numbers";
        for (const std::string form : {"", "--json ", "--format ffms2 "}) {
            SCOPED_TRACE(form);
            const ToolRun withNumbers = RunTool("keyframes " + form + Quote(path));
            const ToolRun restored = RunTool("keyframes " + form + "--settings " + Quote(bare) + " " + Quote(path));
            ASSERT_EQ(restored.exitCode, 0) << restored.err;
            EXPECT_EQ(restored.out, withNumbers.out);
        }
        const nlohmann::json keys =
            nlohmann::json::parse(RunTool("keyframes --json --settings " + Quote(bare) + " " + Quote(path)).out);
        EXPECT_FALSE(keys.at("frame_count").is_null());
        EXPECT_GE(keys.at("keyframes").size(), 3u);
        for (const nlohmann::json& k : keys.at("keyframes")) EXPECT_TRUE(k.at("number").is_number()) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ToolPeerFormats,
                         ::testing::Values("mpeg2_pal_closed", "mpeg2enc_ntsc_closed", "mpeg2_no_b", "mpeg2_pal_open",
                                           "mpeg2_ntsc", "mpeg1_cif"));

}  // namespace
