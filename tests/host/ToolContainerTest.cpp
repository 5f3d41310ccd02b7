// The tool on containers, as a user meets it: test names the container and
// the stream it would read or says what the file holds instead; info reports
// the container, its other streams, what the scan met and the first time
// stamp; --stream chooses a program's video; frames gives each picture's
// container time stamp; damaged containers give what can be decoded, a line
// saying what the container lost, and exit 1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "tests/host/ToolRunner.h"
#include "tests/support/MuxedStreams.h"

namespace {

using qet_tool_test::Quote;
using qet_tool_test::RunTool;

// The quoted output path is appended to the command, so the command has to end where ffmpeg
// expects its output file. A failure is recorded with EXPECT because ASSERT cannot be used in a
// function that returns a value; the path is returned even then.
std::string Made(const std::string& name, const std::string& command) {
    const std::string out = qet_test::TempDir() + "/" + name;
    EXPECT_EQ(qet_test::RunCommand(command + " " + Quote(out) + " 2>&1"), 0) << command;
    return out;
}

// The static local makes the file on the first call and hands the same path to later callers in
// this process. Tests must therefore not modify it; the damage test works on copies.
const std::string& TransportStream() {
    static const std::string path = qet_test::Muxed({"tool_ts", "mpeg2_pal_open", "mpegts", "ts", "mp2"});
    return path;
}

// The streamid options fix the two video PIDs at 0x100 and 0x200, which the tests rely on. The
// programs differ in content and picture size, so reading the wrong one shows up in the digests.
const std::string& TwoPrograms() {
    static const std::string path =
        Made("two.ts",
             "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i "
             "mandelbrot=size=320x240:rate=25 -t 2 -map 0:v -map 1:v -c:v mpeg2video -g 12 -b:v 1M "
             "-program title=one:st=0 -program title=two:st=1 -streamid 0:0x100 -streamid 1:0x200 -f mpegts");
    return path;
}

// A newline at the end of the text adds no empty last line, so the size equals the number of lines
// printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Returns the first line that starts with the label and a colon, so "stream" does not match
// "streams:". If there is none the result is empty, which makes the comparisons below fail.
std::string LineOf(const std::string& text, const std::string& label) {
    for (const std::string& line : Lines(text))
        if (line.rfind(label + ":", 0) == 0) return line;
    return {};
}

TEST(ToolContainer, TestSaysWhichContainerAndStreamOrWhatItHolds) {
    const std::string audio =
        Made("audio.ts", "ffmpeg -v error -y -f lavfi -i sine=frequency=440 -t 1 -c:a mp2 -f mpegts");
    struct Case {
        std::string args;
        int exit;
        std::string out;
    };
    // The stream id may be given in hexadecimal or decimal: 0x200 and 512 are the same PID. A bare
    // video stream answers a plain "yes" because it has no container to name.
    const std::vector<Case> cases = {
        {Quote(TransportStream()), 0, "yes: MPEG-2 transport stream, video PID 0x0100\n"},
        {Quote(TwoPrograms()) + " --stream 0x200", 0, "yes: MPEG-2 transport stream, video PID 0x0200\n"},
        {Quote(TwoPrograms()) + " --stream 512", 0, "yes: MPEG-2 transport stream, video PID 0x0200\n"},
        {Quote(audio), 1, "no: MPEG-2 transport stream without MPEG-1/2 video: MPEG audio (PID 0x0100)\n"},
        {Quote(qet_test::TestStream("mpeg2_ntsc")), 0, "yes\n"},
    };
    for (const Case& c : cases) {
        const auto r = RunTool("test " + c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    const auto json = RunTool("test --json " + Quote(TransportStream()));
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j.at("container"), "ts");
    EXPECT_EQ(j.at("stream"), 0x100);
    // 0x10000 is 65536, one more than sixteen bits can hold. A bad option exits with 2, which
    // keeps it apart from the 1 that means "no".
    const auto bad = RunTool("test --stream 0x10000 " + Quote(TransportStream()));
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--stream needs a stream id"), std::string::npos) << bad.err;
}

TEST(ToolContainer, InfoReportsTheContainerAndOpeningARefusedOneSaysWhy) {
    const auto r = RunTool("info " + Quote(TransportStream()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole line is compared, padding after the label included, so a change of column width
    // has to be made here too.
    EXPECT_EQ(LineOf(r.out, "container"), "container:  MPEG-2 transport stream, video PID 0x0100");
    EXPECT_EQ(LineOf(r.out, "streams"), "streams:    MPEG audio (PID 0x0101)");
    EXPECT_EQ(LineOf(r.out, "damage"), "damage:     0 continuity errors, 0 sync losses, 0 packets dropped");
    // Only the unit is checked, since the value of the first time stamp depends on the muxer.
    EXPECT_NE(LineOf(r.out, "first pts").find(" s)"), std::string::npos) << r.out;

    const auto json = RunTool("info --json " + Quote(TransportStream()));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto c = nlohmann::json::parse(json.out).at("container");
    EXPECT_EQ(c.at("kind"), "ts");
    EXPECT_EQ(c.at("stream"), 0x100);
    // This has to be an ASSERT: indexing a const JSON array past its end is undefined, and the
    // next line reads element 1.
    ASSERT_EQ(c.at("streams").size(), 2u);
    EXPECT_EQ(c.at("streams")[1].at("codec"), "MPEG audio");
    EXPECT_EQ(c.at("continuity_errors"), 0);
    EXPECT_TRUE(c.at("first_pts").is_number());

    const std::string mpeg4 = Made("mpeg4.ts",
                                   "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -t 1 -c:v mpeg4 "
                                   "-f mpegts");
    // The file is a valid transport stream with video of the wrong kind. The info command cannot
    // go on and exits with 2, and the message must name what was found.
    const auto refused = RunTool("info " + Quote(mpeg4));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("without MPEG-1/2 video: MPEG-4 video (PID 0x0100)"), std::string::npos) << refused.err;
}

TEST(ToolContainer, StreamChoosesTheProgramAndFramesCarryTheirTimeStamps) {
    // With no option the first program's video is expected, which is index 0 on the ffmpeg side;
    // 0x200 corresponds to index 1.
    for (const auto& [stream, index] : std::vector<std::pair<std::string, int>>{{"", 0}, {"--stream 0x200", 1}}) {
        const auto r = RunTool("frames --format md5 " + stream + " " + Quote(TwoPrograms()));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> ours;
        // The digest is whatever follows the last space on the line.
        for (const std::string& line : Lines(r.out)) ours.push_back(line.substr(line.rfind(' ') + 1));
        EXPECT_EQ(ours, qet_test::FrameMd5s(qet_test::FfmpegVideoOf(TwoPrograms(), index), "-autoscale 0")) << stream;
    }
    const auto json = RunTool("frames --json --count 5 " + Quote(TransportStream()));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The output is one JSON object per line, not an array, so each line is parsed alone.
    for (const std::string& line : Lines(json.out))
        EXPECT_TRUE(nlohmann::json::parse(line).at("pts_90k").is_number()) << line;
    const auto bare = RunTool("frames --json --count 2 " + Quote(qet_test::TestStream("mpeg2_ntsc")));
    // The key must be present even without a container, because at() throws on a missing one; its
    // value is then null.
    for (const std::string& line : Lines(bare.out)) EXPECT_TRUE(nlohmann::json::parse(line).at("pts_90k").is_null());
}

// Damaged copies of the transport stream: each still gives what can be
// decoded, says what the container lost, and exits 1; none hangs.
TEST(ToolContainer, DamagedContainersSayWhatTheyLostAndExitOne) {
    const std::vector<unsigned char> ts = qet_test::ReadFileBytes(TransportStream());
    // Transport stream packets are 188 bytes long, and the division ignores an incomplete one at
    // the end.
    const std::size_t packets = ts.size() / 188;
    // The name labels failures, the bytes are the whole damaged file, and the last field is the
    // text that stderr must contain.
    struct Damage {
        std::string name;
        std::vector<unsigned char> bytes;
        std::string says;
    };
    std::vector<Damage> damages;
    {
        // The cut falls 90 bytes into a packet. With 1000 packets the file would keep 500 * 188 +
        // 90 = 94090 bytes, leaving exactly one incomplete packet.
        std::vector<unsigned char> cut(ts.begin(), ts.begin() + static_cast<std::ptrdiff_t>(packets / 2 * 188 + 90));
        damages.push_back({"truncated in a packet", cut, "1 packet dropped"});
    }
    {
        std::vector<unsigned char> garbage = ts;
        // The fixed seed gives the same junk on each run, so a failure can be repeated.
        std::mt19937 rng(3);
        for (int k = 0; k < 5; ++k) {
            const auto at = static_cast<std::ptrdiff_t>((packets / 7) * (k + 1) * 188);
            std::vector<unsigned char> junk(61);
            // The mask keeps the junk between 0 and 0x3F, below the sync byte 0x47, so no junk
            // byte can pass for the start of a packet and upset the expected count of losses.
            for (auto& b : junk) b = static_cast<unsigned char>(rng() & 0x3F);
            garbage.insert(garbage.begin() + at, junk.begin(), junk.end());
        }
        damages.push_back({"garbage between packets", garbage, "5 losses of sync"});
    }
    {
        std::vector<unsigned char> lost;
        // Every tenth packet of the video PID in the second half goes missing.
        int seen = 0;
        for (std::size_t p = 0; p < packets; ++p) {
            const unsigned char* at = ts.data() + p * 188;
            // The PID is 13 bits: the low five of byte 1, then byte 2. Bytes 0x41 0x00 give 0x01
            // << 8 | 0x00 = 0x100; the mask removes the flag bits above.
            const bool video = ((at[1] & 0x1F) << 8 | at[2]) == 0x100;
            // The short circuit means seen counts only video packets past the middle, so the 10th,
            // 20th and so on of those are left out. The first half stays whole and leaves plenty
            // to decode.
            if (video && p > packets / 2 && ++seen % 10 == 0) continue;
            lost.insert(lost.end(), at, at + 188);
        }
        damages.push_back({"packets lost", lost, "continuity errors"});
    }
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const std::string path = qet_test::TempDir() + "/damaged.ts";
        qet_test::WriteFileBytes(path, d.bytes);
        const auto r = RunTool("frames --format md5 " + Quote(path), "", 60);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // More than ten pictures must still come out, so giving up at the first damage fails even
        // if the message and exit code are right.
        EXPECT_GT(Lines(r.out).size(), 10u);
        EXPECT_NE(r.err.find("the container had"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(d.says), std::string::npos) << r.err;
    }
}

}  // namespace
