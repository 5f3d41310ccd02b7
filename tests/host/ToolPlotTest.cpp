// qetm2v plot: the chart's numbers against ffprobe's packets and frames, and
// the PNG read back: its size, bars whose heights and colours follow the
// frames, the bitrate line, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using nlohmann::json;
using qet_tool_test::DecodeRgb;
using qet_tool_test::PngSize;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

json Plot(const std::string& source, const std::string& png, const std::string& extra = "") {
    const ToolRun r = RunTool("plot " + Quote(source) + " -o " + Quote(png) + " --json " + extra);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.exitCode == 0 ? json::parse(r.out) : json::object();
}

// Lines of ffprobe's csv output for the first video stream that start with kind.
std::vector<std::vector<std::string>> Probe(const std::string& source, const std::string& what,
                                            const std::string& kind) {
    std::string out;
    EXPECT_EQ(qet_test::RunCommand("ffprobe -v error -select_streams v:0 " + what + " -of csv " + Quote(source), &out),
              0);
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(kind + ",", 0) != 0) continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

// The chart's pixels and the geometry the JSON gives for them.
struct Chart {
    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    int left = 0, top = 0, plotWidth = 0, plotHeight = 0;
    double msPerColumn = 1, bytesTop = 1, bitsTop = 1;

    Chart(const std::string& png, const json& j) : rgb(DecodeRgb(png)) {
        width = j.at("width");
        height = j.at("height");
        const json& chart = j.at("chart");
        left = chart.at("plot").at("left");
        top = chart.at("plot").at("top");
        plotWidth = chart.at("plot").at("width");
        plotHeight = chart.at("plot").at("height");
        msPerColumn = chart.at("ms_per_column");
        bytesTop = chart.at("bytes_top");
        bitsTop = chart.at("bits_per_second_top");
    }
    int Bottom() const { return top + plotHeight; }
    const unsigned char* At(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
    // I red, P blue, B green: one strong channel, the others well below it;
    // 0 for anything else (background, grid, text, the yellow bitrate line).
    char TypeAt(int x, int y) const {
        const unsigned char* p = At(x, y);
        const int r = p[0], g = p[1], b = p[2];
        if (r >= 180 && g <= 140 && b <= 140) return 'I';
        if (b >= 180 && r <= 140 && g <= 140) return 'P';
        if (g >= 160 && r <= 140 && b <= 140) return 'B';
        return 0;
    }
    bool LineAt(int x, int y) const {
        const unsigned char* p = At(x, y);
        return p[0] >= 230 && p[1] >= 170 && p[1] <= 230 && p[2] <= 90;
    }
    // Rows from the plot's bottom up to the topmost pixel of bar colour in
    // column x; nothing when the bitrate line lies just above it and may
    // hide the bar's top.
    std::optional<int> BarTop(int x) const {
        for (int y = top; y < Bottom(); ++y) {
            if (!TypeAt(x, y)) continue;
            if (y > top && LineAt(x, y - 1)) return std::nullopt;
            return Bottom() - y;
        }
        return 0;
    }
    // The type shown in column x just under height h, past the bitrate line.
    char TypeUnder(int x, int h) const {
        int y = Bottom() - h + 1;
        while (y < Bottom() - 1 && LineAt(x, y)) ++y;
        return TypeAt(x, y);
    }
    int ExpectedHeight(double bytes) const { return static_cast<int>(std::lround(bytes / bytesTop * plotHeight)); }
    // The column (from the plot's left) of a frame's middle.
    int MiddleColumn(const json& f) const {
        const double t = f.at("time_ms"), d = f.at("duration_ms");
        return static_cast<int>(std::floor((t / msPerColumn + (t + d) / msPerColumn) / 2));
    }
};

TEST(ToolPlot, FramesAreFfprobesPacketsWithTheirTypes) {
    std::vector<std::string> sources = {qet_test::TestStream("mpeg2_pal_open"), qet_test::TestStream("mpeg1_cif"),
                                        qet_test::TestStream("ts_mpeg2")};
    // Field pictures, a pair to a frame, over a 3:2 film timeline.
    if (const std::string fields = qet_test::CorpusStream("conf-sony-ct1.m2v"); !fields.empty())
        sources.push_back(fields);
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const json j = Plot(source, qet_test::TempDir() + "/chart.png");
        ASSERT_TRUE(j.contains("frames"));
        const json& frames = j.at("frames");
        // Packets in decoding order, as the frames are; ffprobe's frames come
        // in display order, so they are put back in file order for their types.
        const auto packets = Probe(source, "-show_packets -show_entries packet=size,flags", "packet");
        auto decoded = Probe(source, "-show_frames -show_entries frame=pkt_pos,pict_type", "frame");
        std::sort(decoded.begin(), decoded.end(),
                  [](const auto& a, const auto& b) { return std::stoll(a.at(1)) < std::stoll(b.at(1)); });
        ASSERT_EQ(frames.size(), packets.size());
        ASSERT_EQ(frames.size(), decoded.size());
        EXPECT_EQ(j.at("frame_count"), frames.size());
        int keys = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const json& f = frames[i];
            EXPECT_EQ(f.at("number"), i);
            EXPECT_EQ(f.at("bytes").get<long long>(), std::stoll(packets[i].at(1)));
            EXPECT_EQ(f.at("picture_type"), decoded[i].at(2));
            if (f.at("key").get<bool>()) {
                ++keys;
                EXPECT_EQ(f.at("picture_type"), "I");
                EXPECT_EQ(packets[i].at(2).front(), 'K');
            }
            if (i > 0) {
                EXPECT_DOUBLE_EQ(f.at("time_ms").get<double>(), frames[i - 1].at("time_ms").get<double>() +
                                                                    frames[i - 1].at("duration_ms").get<double>());
            }
        }
        EXPECT_EQ(keys, j.at("entry_count").get<int>());
        // The same counts as info gives.
        const json info = json::parse(RunTool("info --json " + Quote(source)).out);
        EXPECT_EQ(j.at("entry_count"), info.at("entry_count"));
        EXPECT_EQ(j.at("frame_count"), info.at("frame_count"));
        EXPECT_DOUBLE_EQ(j.at("duration_ms").get<double>(), info.at("duration_ms").get<double>());
    }
}

TEST(ToolPlot, FieldPicturesPairIntoOneFrame) {
    const std::string source = qet_test::CorpusStream("conf-sony-ct1.m2v");
    QET_SKIP_WITHOUT_CORPUS(source);
    const json j = Plot(source, qet_test::TempDir() + "/chart.png");
    ASSERT_TRUE(j.contains("frames"));
    // The compressed frames the reader delivers, one per coded picture.
    const ToolRun coded = RunTool("frames --compressed --json " + Quote(source));
    ASSERT_EQ(coded.exitCode, 0) << coded.err;
    int fields = 0, pictures = 0;
    std::istringstream lines(coded.out);
    for (std::string line; std::getline(lines, line); ++pictures)
        fields += json::parse(line).at("picture_structure") != "frame";
    ASSERT_GT(fields, 0);
    int pairs = 0;
    for (const json& f : j.at("frames")) pairs += f.at("coded_pictures") == 2;
    EXPECT_EQ(pairs * 2, fields);
    EXPECT_EQ(j.at("frames").size(), static_cast<std::size_t>(pictures - pairs));
}

TEST(ToolPlot, PictureSizeAndBarsFollowTheFrames) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    const std::string png = qet_test::TempDir() + "/chart.png";
    const ToolRun plain = RunTool("plot " + Quote(source) + " -o " + Quote(png));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, png + ": 150 frames, 13 entries, 1280x560\n");
    EXPECT_EQ(PngSize(png), std::make_pair(1280u, 560u));

    const json j = Plot(source, png, "--width 1600 --height 500");
    ASSERT_TRUE(j.contains("frames"));
    EXPECT_EQ(PngSize(png), std::make_pair(1600u, 500u));
    const Chart c(png, j);
    ASSERT_EQ(c.rgb.size(), std::size_t(1600) * 500 * 3);
    ASSERT_GT(c.plotHeight, 300);
    // 150 frames over about 1500 columns: each bar some ten columns wide.
    const json& frames = j.at("frames");
    ASSERT_GT(40.0 / c.msPerColumn, 8.0);
    double largest = 0;
    std::map<char, int> seen;
    int measured = 0;
    for (const json& f : frames) {
        SCOPED_TRACE("frame " + f.at("number").dump());
        const int x = c.left + c.MiddleColumn(f);
        const char type = f.at("picture_type").get<std::string>().at(0);
        const double bytes = f.at("bytes");
        largest = std::max(largest, bytes);
        const int want = c.ExpectedHeight(bytes);
        if (const std::optional<int> h = c.BarTop(x)) {
            EXPECT_NEAR(*h, want, 1);
            ++measured;
        }
        // Solid in its type's colour up to there (the bitrate line crosses a few rows).
        int ofType = 0;
        for (int y = c.Bottom() - want; y < c.Bottom(); ++y) ofType += c.TypeAt(x, y) == type;
        EXPECT_GE(ofType, want - 4);
        ++seen[type];
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_GT(measured, 140);
    // The axis reaches just above the largest frame.
    EXPECT_GE(c.bytesTop, largest);
    EXPECT_LT(c.bytesTop, largest * 1.5);
}

TEST(ToolPlot, ColumnsShowTheLargestFrameOfEachType) {
    // 600 frames (the stream four times over) in a chart 320 pixels wide:
    // two or three frames a column, each narrower than one.
    const std::vector<unsigned char> once = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_pal_open"));
    std::vector<unsigned char> four;
    for (int i = 0; i < 4; ++i) four.insert(four.end(), once.begin(), once.end());
    const std::string dir = qet_test::TempDir();
    qet_test::WriteFileBytes(dir + "/four.m2v", four);
    const json j = Plot(dir + "/four.m2v", dir + "/chart.png", "--width 320 --height 300");
    ASSERT_TRUE(j.contains("frames"));
    EXPECT_EQ(PngSize(dir + "/chart.png"), std::make_pair(320u, 300u));
    const Chart c(dir + "/chart.png", j);
    const json& frames = j.at("frames");
    ASSERT_EQ(frames.size(), 600u);
    ASSERT_LT(c.plotWidth, 300);
    ASSERT_GT(c.msPerColumn, 40.0);
    // Per column the largest frame of each type.
    std::vector<std::map<char, double>> byType(static_cast<std::size_t>(c.plotWidth));
    for (const json& f : frames) {
        const int col = c.MiddleColumn(f);
        ASSERT_GE(col, 0);
        ASSERT_LT(col, c.plotWidth);
        const char type = f.at("picture_type").get<std::string>().at(0);
        double& m = byType[static_cast<std::size_t>(col)][type];
        m = std::max(m, f.at("bytes").get<double>());
    }
    int checked = 0, withTwoTypes = 0;
    for (int col = 0; col < c.plotWidth; ++col) {
        SCOPED_TRACE("column " + std::to_string(col));
        const auto& types = byType[static_cast<std::size_t>(col)];
        ASSERT_FALSE(types.empty());
        // Tallest first.
        std::vector<std::pair<double, char>> bars;
        for (const auto& [type, bytes] : types) bars.emplace_back(bytes, type);
        std::sort(bars.rbegin(), bars.rend());
        const int x = c.left + col;
        const int top = c.ExpectedHeight(bars[0].first);
        const std::optional<int> shown = c.BarTop(x);
        if (!shown) continue;
        EXPECT_NEAR(*shown, top, 1);
        // Under the top the tallest type shows, and the next one shows from
        // its own height down where it is clearly lower.
        const int next = bars.size() > 1 ? c.ExpectedHeight(bars[1].first) : 0;
        if (top - next > 2) {
            EXPECT_EQ(c.TypeUnder(x, top), bars[0].second);
        }
        if (bars.size() > 1) {
            if (top - next > 8) {
                EXPECT_EQ(c.TypeUnder(x, next), bars[1].second);
                ++withTwoTypes;
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, c.plotWidth * 3 / 4);
    EXPECT_GT(withTwoTypes, c.plotWidth / 2);
}

TEST(ToolPlot, TheBitrateIsTheBitsOfTheSecondBeforeAndItsLineIsDrawn) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    const std::string png = qet_test::TempDir() + "/chart.png";
    const json j = Plot(source, png);
    ASSERT_TRUE(j.contains("bitrate"));
    const Chart c(png, j);
    const json& frames = j.at("frames");
    const json& samples = j.at("bitrate").at("samples");
    EXPECT_EQ(j.at("bitrate").at("window_ms"), 1000.0);
    // 25 fps for 6 s: a sample at the end of each frame from 1 s on.
    ASSERT_EQ(samples.size(), 150u - 24u);
    double peak = 0;
    for (const json& s : samples) {
        const double end = s.at("time_ms");
        double bits = 0;
        for (const json& f : frames) {
            const double t = f.at("time_ms");
            if (t >= end - 1000.0 && t < end) bits += 8.0 * f.at("bytes").get<double>();
        }
        EXPECT_DOUBLE_EQ(s.at("bits_per_second").get<double>(), bits) << "at " << end;
        peak = std::max(peak, bits);
    }
    EXPECT_GE(c.bitsTop, peak);
    EXPECT_LT(c.bitsTop, peak * 1.5);
    // The line passes through each sample's point.
    int found = 0;
    for (const json& s : samples) {
        const int x = c.left + static_cast<int>(std::floor(s.at("time_ms").get<double>() / c.msPerColumn));
        if (x >= c.left + c.plotWidth) continue;
        const double row = c.Bottom() - s.at("bits_per_second").get<double>() / c.bitsTop * c.plotHeight;
        bool here = false;
        for (int y = static_cast<int>(row) - 2; y <= static_cast<int>(row) + 2; ++y) here = here || c.LineAt(x, y);
        found += here;
    }
    EXPECT_GE(found, static_cast<int>(samples.size()) - 1);
}

TEST(ToolPlot, ErrorLinesAndExitStatus) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    const std::string dir = qet_test::TempDir();
    struct Case {
        std::string args, err;
    } cases[] = {
        {Quote(source), "qetm2v: plot needs -o CHART.png\n"},
        {Quote(source) + " -o x.png --width 100", "qetm2v: --width needs a whole number of pixels from 320 to 8192\n"},
        {Quote(source) + " -o x.png --width 1000.5",
         "qetm2v: --width needs a whole number of pixels from 320 to 8192\n"},
        {Quote(source) + " -o x.png --height 5000",
         "qetm2v: --height needs a whole number of pixels from 240 to 4096\n"},
        {"-o x.png", "qetm2v: plot needs exactly one FILE (see qetm2v plot --help)\n"},
        {Quote(source) + " -o x.png --colour red", "qetm2v: unknown option --colour\n"},
        {Quote(source) + " -o " + Quote(dir + "/no/such/dir/chart.png"), ""},  // checked below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = RunTool("plot " + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_EQ(r.err.rfind("qetm2v: " + dir + "/no/such/dir/chart.png: cannot write", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
        }
        EXPECT_EQ(qet_tool_test::LineCount(r.err), 1) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/no"));
}

}  // namespace
