// qetm2v info's pulldown line and --pulldown, against ffprobe's view of the
// same streams: the share of pictures in 3:2 cadence is the share whose
// repeat_pict differs from the picture before (the first counting with the
// second), and honoured durations are ffprobe's per-frame durations.
#include <gtest/gtest.h>

#include <algorithm>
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

// One ffprobe field per shown picture, in display order.
std::vector<std::string> FfprobeColumn(const std::string& path, const std::string& entry) {
    std::string out;
    // With p=0 the csv writer leaves out the section name, so a line begins with the value itself.
    // ffprobe's messages are dropped, and a failed run shows up only as an empty result.
    qet_test::RunCommand(
        "ffprobe -v error -show_frames -show_entries frame=" + entry + " -of csv=p=0 " + Quote(path) + " 2>/dev/null",
        &out);
    std::vector<std::string> values;
    std::istringstream in(out);
    std::string line;
    // Only lines that begin with a digit count, so an "N/A" or a blank line adds no entry. The cut
    // at the first comma turns "1,side" into "1"; without a comma, find gives npos and substr
    // keeps the whole line.
    while (std::getline(in, line))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            values.push_back(line.substr(0, line.find(',')));
    return values;
}

struct PulldownCase {
    std::string name;
    std::string path;
};

// Builds the inputs on each call: the spliced stream is written to a temporary directory, and the
// corpus stream joins only where its path is not empty.
std::vector<PulldownCase> Cases() {
    std::vector<PulldownCase> cases;
    cases.push_back({"soft_telecine", qet_test::TestStream("mpeg2enc_pulldown")});
    const std::string broken = qet_test::TempDir() + "/broken.m2v";
    {
        std::vector<unsigned char> a = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown"));
        const std::vector<unsigned char> odd = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown_odd"));
        // The copy has to be taken before `a` grows: inserting a vector's own range into itself is
        // undefined. The file then holds the regular stream, the odd one and the regular one
        // again, which puts two joins into the cadence.
        const std::vector<unsigned char> b = a;
        a.insert(a.end(), odd.begin(), odd.end());
        a.insert(a.end(), b.begin(), b.end());
        qet_test::WriteFileBytes(broken, a);
    }
    cases.push_back({"broken_cadence", broken});
    cases.push_back({"no_pulldown", qet_test::TestStream("mpeg2_pal_open")});
    const std::string conf = qet_test::CorpusStream("conf-sony-ct1.m2v");
    if (!conf.empty()) cases.push_back({"conf_sony_ct1", conf});
    return cases;
}

TEST(ToolPulldown, InfoReportsTheCadenceFfprobeSees) {
    for (const PulldownCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> repeat = FfprobeColumn(c.path, "repeat_pict");
        // An empty column would make the share below a division by zero.
        ASSERT_FALSE(repeat.empty());
        int changes = 0, repeated = 0;
        for (std::size_t i = 0; i < repeat.size(); ++i) {
            // Both counters add up comparison results, 0 or 1. For the values 1, 0, 0, 1 this
            // gives repeated = 2 and changes = 2.
            repeated += repeat[i] != "0";
            if (i > 0) changes += repeat[i] != repeat[i - 1];
        }
        ToolRun info = RunTool("info --json " + Quote(c.path));
        ASSERT_EQ(info.exitCode, 0) << info.err;
        const nlohmann::json j = nlohmann::json::parse(info.out);
        const nlohmann::json& p = j.at("pulldown");
        EXPECT_EQ(p.at("pictures").get<int>(), static_cast<int>(repeat.size()));
        EXPECT_EQ(p.at("repeat_first_field").get<int>(), repeated);
        // Without a repeated field there is no cadence to measure, so the share is left alone and
        // the next stream follows.
        if (repeated == 0) {
            EXPECT_EQ(p.at("text"), "none");
            EXPECT_EQ(j.at("pulldown_mode"), "coded");
            continue;
        }
        // The values 1, 0, 1, 0 change three times, and 3 + 1 over 4 pictures is a share of 1. One
        // break, as in 1, 0, 0, 1, 0, gives (3 + 1) / 5 = 0.8, which is under the 0.95 that film
        // mode needs.
        const double share = static_cast<double>(changes + 1) / static_cast<double>(repeat.size());
        EXPECT_EQ(j.at("pulldown_mode"), share >= 0.95 ? "film" : "coded") << "the default mode";
        EXPECT_NEAR(p.at("film_share").get<double>(), share, 1e-9);
        char text[64];
        // The tool's text must round as printf does: a share of 0.9861 reads "98.6 % film".
        std::snprintf(text, sizeof text, "3:2 soft telecine, %.1f %% film", share * 100.0);
        EXPECT_EQ(p.at("text"), text);
    }
}

TEST(ToolPulldown, HonourGivesFfprobesDurationsAndUnknownModesAreRefused) {
    const std::string path = qet_test::TestStream("mpeg2enc_pulldown");
    double sum = 0.0;
    // ffprobe gives seconds, while the tool's duration_ms is in milliseconds.
    for (const std::string& d : FfprobeColumn(path, "pkt_duration_time")) sum += std::stod(d) * 1000.0;
    ToolRun honour = RunTool("info --json --pulldown honour " + Quote(path));
    ASSERT_EQ(honour.exitCode, 0) << honour.err;
    const nlohmann::json j = nlohmann::json::parse(honour.out);
    EXPECT_EQ(j.at("pulldown_mode"), "honour");
    // ffprobe prints its durations rounded to microseconds, and the rounding adds up over the sum,
    // hence a tolerance of 0.072 ms rather than equality.
    EXPECT_NEAR(j.at("duration_ms").get<double>(), sum, 0.001 * 72);
    ToolRun coded = RunTool("info --json --pulldown coded " + Quote(path));
    ASSERT_EQ(coded.exitCode, 0);
    // In 3:2 cadence two pictures last five fields instead of four, so coded timing comes to about
    // 0.8 of the honoured sum. The bound of 0.9 lies between the two.
    EXPECT_LT(nlohmann::json::parse(coded.out).at("duration_ms").get<double>(), sum * 0.9);
    // A near miss, a wrong case and an empty value. The single quotes keep the empty one as an
    // argument of its own; without them the path would be taken as the mode.
    for (const char* bad : {"films", "Honour", ""}) {
        ToolRun r = RunTool(std::string("info --pulldown '") + bad + "' " + Quote(path));
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("--pulldown"), std::string::npos) << r.err;
    }
}

TEST(ToolPulldown, Y4mOfAFilmStreamLastsTheStreamButInCodedMode) {
    const std::string path = qet_test::TestStream("mpeg2enc_pulldown");
    // This sum stays in seconds, the unit of ffprobe's format duration below.
    double sum = 0.0;
    for (const std::string& d : FfprobeColumn(path, "pkt_duration_time")) sum += std::stod(d);
    // The first two rows expect the same header, since without an option this stream is taken as
    // film. The spaces around the tags make them match whole, rate directly before interlacing.
    struct Case {
        const char* option;
        const char* header;  // rate and interlacing tags
    } cases[] = {{"", " F24000:1001 Ip "},
                 {"--pulldown film", " F24000:1001 Ip "},
                 {"--pulldown coded", " F30000:1001 It "},
                 {"--pulldown honour", " F30000:1001 It "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string out = qet_test::TempDir() + "/out.y4m";
        ToolRun r = RunTool("frames --format y4m -o " + Quote(out) + " " + c.option + " " + Quote(path));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<unsigned char> bytes = qet_test::ReadFileBytes(out);
        // A y4m file opens with one text line, and binary pictures follow, so only the bytes
        // before the first newline are searched.
        const std::string header(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\n'));
        EXPECT_NE(header.find(c.header), std::string::npos) << header;
        std::string probed;
        // The same pictures at 30000/1001 instead of 24000/1001 a second last 24/30 = 0.8 of the
        // time, which is the factor for coded mode below.
        qet_test::RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(out), &probed);
        // Coded mode alone writes one frame per picture at the display rate.
        if (std::string(c.option) != "--pulldown coded")
            EXPECT_NEAR(std::stod(probed), sum, 0.001) << "the output plays at the wrong speed";
        else
            EXPECT_NEAR(std::stod(probed), sum * 0.8, 0.001);
    }
}

// The cadence comes with the index: from an older document, which has no
// stream facts, info says it is unknown rather than read the file for it,
// and auto takes the document's index in the mode it was built in.
TEST(ToolPulldown, AnOlderDocumentLeavesTheCadenceUnknown) {
    const std::string path = qet_test::TestStream("mpeg2enc_pulldown");
    const std::string older = qet_tool_test::DocumentWithout(path, {"StreamFacts"});
    const ToolRun r = RunTool("info --json --settings " + Quote(older) + " " + Quote(path));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    // Shows that the index did come from the document; with a freshly built one the null below
    // would prove nothing.
    EXPECT_EQ(j.at("index_source"), "restored");
    // at() throws on a missing key, so the field has to be present and null, not left out.
    EXPECT_TRUE(j.at("pulldown").is_null()) << j.at("pulldown");
    EXPECT_EQ(j.at("pulldown_mode"), "film") << "the document's own mode";
    // The text form must name the reason and still give the timeline's mode.
    const ToolRun text = RunTool("info --settings " + Quote(older) + " " + Quote(path));
    EXPECT_NE(text.out.find("pulldown:   unknown (the index came without the stream's facts) (timeline: film)"),
              std::string::npos)
        << text.out;
}

}  // namespace
