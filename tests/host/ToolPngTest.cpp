// qetm2v frames --format png and qetm2v thumbs: PNG files that decode, with
// the sizes and pictures they should have.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

namespace fs = std::filesystem;
using qet_tool_test::DecodeRgb;
using qet_tool_test::PngSize;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

double MeanAbsDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

TEST(ToolPng, FramesMatchFfmpegsOwnRgbConversion) {
    for (const char* name : {"mpeg2_pal_open", "mpeg2_422", "mpeg1_cif"}) {
        SCOPED_TRACE(name);
        const std::string source = qet_test::TestStream(name);
        const std::string dir = qet_test::TempDir();
        // 25 fps: from 1000 ms the pictures 25, 26 and 27.
        ToolRun r = RunTool("frames " + Quote(source) + " --start 1000 --count 3 --format png -o " +
                            Quote(dir + "/f_%03d.png"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (int i = 1; i <= 3; ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "/f_%03d.png", i);
            const std::string png = dir + file;
            const auto size = PngSize(png);
            const std::vector<unsigned char> ours = DecodeRgb(png);
            ASSERT_EQ(ours.size(), std::size_t(size.first) * size.second * 3) << png;
            // ffmpeg's picture 24 + i of the source, converted by ffmpeg's
            // scaler with the same interpolation: BT.601, full chroma.
            const std::vector<unsigned char> theirs =
                DecodeRgb(source, "-vf " +
                                      Quote("select=eq(n\\," + std::to_string(24 + i) +
                                            "),scale=flags=bicubic+accurate_rnd+full_chroma_int") +
                                      " -frames:v 1");
            EXPECT_LT(MeanAbsDifference(ours, theirs), 0.05) << png;
        }
        EXPECT_FALSE(fs::exists(dir + "/f_004.png"));
    }
}

TEST(ToolPng, SquarePixelsStretchToTheDisplayAspect) {
    struct Case {
        const char* stream;
        std::uint32_t plainWidth, squareWidth, height;
    } cases[] = {
        {"mpeg2_pal_wide", 720, 1024, 576},  // 16:9
        {"mpeg2_pal_open", 720, 720, 576},   // square samples already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        const std::string source = qet_test::TestStream(c.stream);
        const std::string dir = qet_test::TempDir();
        ASSERT_EQ(RunTool("frames " + Quote(source) + " --count 1 --format png -o " + Quote(dir + "/p%d.png")).exitCode, 0);
        ASSERT_EQ(RunTool("frames " + Quote(source) + " --count 1 --format png --square-pixels -o " +
                          Quote(dir + "/s%d.png")).exitCode, 0);
        EXPECT_EQ(PngSize(dir + "/p1.png"), std::make_pair(c.plainWidth, c.height));
        EXPECT_EQ(PngSize(dir + "/s1.png"), std::make_pair(c.squareWidth, c.height));
    }
}

TEST(ToolPng, PatternAndOptionErrors) {
    const std::string source = qet_test::TestStream("mpeg2_pal_open");
    const std::string dir = qet_test::TempDir();
    struct Case {
        std::string args, err;
    } cases[] = {
        {"--format png", "qetm2v: --format png needs -o PATTERN with one frame number, e.g. out_%05d.png\n"},
        {"--format png -o " + Quote(dir + "/still.png"),
         "qetm2v: --format png needs -o PATTERN with one frame number, e.g. out_%05d.png\n"},
        {"--format png -o " + Quote(dir + "/%d_%d.png"),
         "qetm2v: --format png needs -o PATTERN with one frame number, e.g. out_%05d.png\n"},
        {"--format png --compressed -o " + Quote(dir + "/%d.png"),
         "qetm2v: --format png needs decoded frames, not --compressed\n"},
        {"--square-pixels --format md5", "qetm2v: --square-pixels goes with --format png\n"},
        {"--format gif", "qetm2v: --format is md5, raw, y4m or png\n"},
        {"--format png -o " + Quote(dir + "/no/such/dir/%d.png"), ""},  // checked below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = RunTool("frames " + Quote(source) + " --count 2 " + c.args);
        EXPECT_EQ(r.exitCode, 2);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(qet_tool_test::LineCount(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("qetm2v: ", 0), 0u) << r.err;
    }
    // "%%" is a literal percent sign.
    ASSERT_EQ(RunTool("frames " + Quote(source) + " --count 1 --format png -o " + Quote(dir + "/100%%_%02d.png")).exitCode,
              0);
    EXPECT_NE(PngSize(dir + "/100%_01.png").first, 0u);
}

// ---- contact sheets ----------------------------------------------------------

struct SheetGeometry {
    int count, columns, thumbWidth, thumbHeight;
    int Width() const { return columns * thumbWidth + (columns + 1) * 4; }
    int Height() const {
        const int rows = (count + columns - 1) / columns;
        const int label = 9 * std::max(1, std::min(4, thumbWidth / 80));
        return rows * (thumbHeight + label) + (rows + 1) * 4;
    }
};

int EntryCount(const std::string& source) {
    ToolRun r = RunTool("entries --json " + Quote(source));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return static_cast<int>(nlohmann::json::parse(r.out).at("entries").size());
}

TEST(ToolThumbs, OnePicturePerEntryInTheGrid) {
    const std::string sample = std::string(QET_SOURCE_DIR) + "/samples/sample.m2v";
    const std::string sheet = qet_test::TempDir() + "/sheet.png";
    ToolRun r = RunTool("thumbs " + Quote(sample) + " -o " + Quote(sheet));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const int entries = EntryCount(sample);
    ASSERT_EQ(entries, 9);
    // 720x576 at 5:4 in 192 pixels across: 154 lines.
    const SheetGeometry g{entries, 5, 192, 154};
    EXPECT_EQ(r.out, sheet + ": 9 pictures, 5 columns, " + std::to_string(g.Width()) + "x" +
                         std::to_string(g.Height()) + "\n");
    EXPECT_EQ(PngSize(sheet), std::make_pair(std::uint32_t(g.Width()), std::uint32_t(g.Height())));

    // The first cell holds the first picture, scaled; the cell after the last
    // entry is empty background.
    const std::vector<unsigned char> rgb = DecodeRgb(sheet);
    ASSERT_EQ(rgb.size(), std::size_t(g.Width()) * g.Height() * 3);
    const std::vector<unsigned char> first = DecodeRgb(sample, "-frames:v 1 -vf scale=192:154");
    double diff = 0;
    for (int y = 0; y < 154; ++y)
        for (int x = 0; x < 192 * 3; ++x)
            diff += std::abs(int(rgb[(std::size_t(4 + y) * g.Width() + 4) * 3 + x]) - int(first[std::size_t(y) * 192 * 3 + x]));
    EXPECT_LT(diff / (154 * 192 * 3), 8.0);
    // Label strip of the first cell: light text on the dark strip.
    int light = 0;
    for (int y = 4 + 154; y < 4 + 154 + 18; ++y)
        for (int x = 4; x < 4 + 192; ++x) light += rgb[(std::size_t(y) * g.Width() + x) * 3] > 200;
    EXPECT_GT(light, 100);
    EXPECT_LT(light, 192 * 18 / 2);
    // The labels 00:00:00.000 and 00:00:00.480 of cells 1 and 2, centred
    // alike: the same pixels up to the milliseconds, different in them.  The
    // text is 82 pixels wide at scale 2, its last three digits 22.
    auto stripColumn = [&](int cell, int x) {
        std::string column;
        for (int y = 4 + 154; y < 4 + 154 + 18; ++y)
            column += static_cast<char>(rgb[(std::size_t(y) * g.Width() + 4 + cell * (192 + 4) + x) * 3] > 128);
        return column;
    };
    const int textX = (192 - 82) / 2;
    int sameBefore = 0, differentAfter = 0;
    for (int x = 0; x < textX + 82 - 24; ++x) sameBefore += stripColumn(0, x) == stripColumn(1, x);
    for (int x = textX + 82 - 22; x < textX + 82; ++x) differentAfter += stripColumn(0, x) != stripColumn(1, x);
    EXPECT_EQ(sameBefore, textX + 82 - 24);
    EXPECT_GT(differentAfter, 4);
    // Cell 10 (row 2, column 5) is past the ninth picture.
    const int x10 = 4 + 4 * (192 + 4), y10 = 4 + (154 + 18 + 4);
    EXPECT_EQ(rgb[(std::size_t(y10 + 50) * g.Width() + x10 + 50) * 3], 24);
}

TEST(ToolThumbs, EverySecondsColumnsAndWidth) {
    const std::string sample = std::string(QET_SOURCE_DIR) + "/samples/sample.m2v";
    struct Case {
        std::string args;
        SheetGeometry g;
    } cases[] = {
        // 100 frames at 25 fps: 4000 ms, entries every 480 ms.  Seconds 0, 1,
        // 2, 3 land on 0, 960, 1920, 2880; second 4 is the end of the stream.
        {"--every 1", {4, 4, 192, 154}},
        // 0.9 s: 0, 900, 1800, 2700, 3600 land on 0, 480, 1440, 2400, 3360.
        {"--every 0.9", {5, 5, 192, 154}},
        // 1.5 s: 0, 1440, 2880.
        {"--every 1.5 --columns 2 --width 400", {3, 2, 400, 320}},
        // Steps shorter than the entries' spacing show each entry once.
        {"--every 0.1 --columns 3 --width 48", {9, 3, 48, 38}},
        {"--columns 20", {9, 9, 192, 154}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string sheet = qet_test::TempDir() + "/sheet.png";
        ToolRun r = RunTool("thumbs " + Quote(sample) + " -o " + Quote(sheet) + " " + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.substr(r.out.find(':')), ": " + std::to_string(c.g.count) + " pictures, " +
                                                      std::to_string(c.g.columns) + " columns, " +
                                                      std::to_string(c.g.Width()) + "x" + std::to_string(c.g.Height()) +
                                                      "\n");
        EXPECT_EQ(PngSize(sheet), std::make_pair(std::uint32_t(c.g.Width()), std::uint32_t(c.g.Height())));
    }
}

TEST(ToolThumbs, KeepsTheDisplayAspectOfEachKindOfStream) {
    struct Case {
        std::string stream;
        int thumbHeight;  // at the default 192 across
    } cases[] = {
        {"mpeg2_pal_wide", 108},                  // 16:9
        {"mpeg2enc_ntsc_closed", 128},            // square samples: 3:2
        {"mpeg1_ntsc", 130},                      // 352x240 with MPEG-1's pel aspect
        {"conf-tek7-422-smallslices.m2v", 144},   // 4:3
        {"conf-sony-ct1.m2v", 144},
        {"conf-compcore-ccm1.m1v", 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        const std::string source =
            c.stream.rfind("conf-", 0) == 0 ? qet_test::CorpusStream(c.stream) : qet_test::TestStream(c.stream);
        if (source.empty()) continue;
        const std::string sheet = qet_test::TempDir() + "/sheet.png";
        ToolRun r = RunTool("thumbs " + Quote(source) + " -o " + Quote(sheet) + " --columns 1");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const SheetGeometry g{EntryCount(source), 1, 192, c.thumbHeight};
        EXPECT_EQ(PngSize(sheet), std::make_pair(std::uint32_t(g.Width()), std::uint32_t(g.Height())));
    }
}

TEST(ToolThumbs, OptionErrors) {
    const std::string sample = std::string(QET_SOURCE_DIR) + "/samples/sample.m2v";
    const std::string dir = qet_test::TempDir();
    struct Case {
        std::string args, err;
    } cases[] = {
        {Quote(sample), "qetm2v: thumbs needs -o SHEET.png\n"},
        {"-o x.png", "qetm2v: thumbs needs exactly one FILE (see qetm2v thumbs --help)\n"},
        {Quote(sample) + " -o x.png --columns 0", "qetm2v: --columns needs a whole number from 1 to 100\n"},
        {Quote(sample) + " -o x.png --width 20", "qetm2v: --width needs a whole number of pixels from 48 to 4096\n"},
        {Quote(sample) + " -o x.png --width 1.5", "qetm2v: --width needs a whole number of pixels from 48 to 4096\n"},
        {Quote(sample) + " -o x.png --every 0", "qetm2v: --every needs a number of seconds, at least 0.001\n"},
        {Quote(sample) + " -o x.png --every -1", "qetm2v: --every needs a number of seconds, at least 0.001\n"},
        {Quote(sample) + " -o " + Quote(dir + "/missing/x.png"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = RunTool("thumbs " + c.args);
        EXPECT_EQ(r.exitCode, 2);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(qet_tool_test::LineCount(r.err), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(dir + "/missing"));
}

}  // namespace
