// qetm2v frames --format png and qetm2v thumbs: PNG files that decode, with
// the sizes and pictures they should have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
        ASSERT_EQ(RunTool("frames " + Quote(source) + " --count 1 --format png -o " + Quote(dir + "/p%d.png")).exitCode,
                  0);
        ASSERT_EQ(
            RunTool("frames " + Quote(source) + " --count 1 --format png --square-pixels -o " + Quote(dir + "/s%d.png"))
                .exitCode,
            0);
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
        {"--format gif", "qetm2v: --format is md5, json, raw, y4m or png\n"},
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
    ASSERT_EQ(
        RunTool("frames " + Quote(source) + " --count 1 --format png -o " + Quote(dir + "/100%%_%02d.png")).exitCode,
        0);
    EXPECT_NE(PngSize(dir + "/100%_01.png").first, 0u);
}

// ---- contact sheets ----------------------------------------------------------

// The sheet's layout rule: over the grid a title band of half the title's
// font size (width / 48, 12 to 32 pixels) plus 1.5 sizes a line; under each
// picture a label strip of 1.5 times the label's font size (thumbnail width /
// 14, 9 to 40 pixels) plus 2; 4 pixels around and between cells.
struct SheetGeometry {
    int count, columns, thumbWidth, thumbHeight;
    int titleLines = 1;  // wide sheets hold the title on one line
    int Width() const { return columns * thumbWidth + (columns + 1) * 4; }
    int TitleSize() const { return std::clamp(Width() / 48, 12, 32); }
    int TitleHeight() const { return TitleSize() / 2 + titleLines * (TitleSize() * 3 / 2); }
    int LabelHeight() const {
        const int size = std::clamp(thumbWidth / 14, 9, 40);
        return size + size / 2 + 2;
    }
    int CellTop(int row) const { return TitleHeight() + 4 + row * (thumbHeight + LabelHeight() + 4); }
    int Height() const {
        const int rows = (count + columns - 1) / columns;
        return TitleHeight() + rows * (thumbHeight + LabelHeight()) + (rows + 1) * 4;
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
    const auto red = [&](int x, int y) { return int(rgb[(std::size_t(y) * g.Width() + x) * 3]); };
    const std::vector<unsigned char> first = DecodeRgb(sample, "-frames:v 1 -vf scale=192:154");
    const int top = g.CellTop(0);
    double diff = 0;
    for (int y = 0; y < 154; ++y)
        for (int x = 0; x < 192 * 3; ++x)
            diff += std::abs(int(rgb[(std::size_t(top + y) * g.Width() + 4) * 3 + x]) -
                             int(first[std::size_t(y) * 192 * 3 + x]));
    EXPECT_LT(diff / (154 * 192 * 3), 8.0);
    // Label strip of the first cell: light text on the dark strip.
    const int stripTop = top + 154, stripHeight = g.LabelHeight();
    int light = 0;
    for (int y = stripTop; y < stripTop + stripHeight; ++y)
        for (int x = 4; x < 4 + 192; ++x) light += red(x, y) > 200;
    EXPECT_GT(light, 60);
    EXPECT_LT(light, 192 * stripHeight / 2);
    // The labels 00:00:00.000 and 00:00:00.480 of cells 1 and 2, centred
    // alike (the digits are all one width): the same pixels up to the
    // milliseconds, different in them.
    auto stripColumn = [&](int cell, int x) {
        std::string column;
        for (int y = stripTop; y < stripTop + stripHeight; ++y)
            column += static_cast<char>(red(4 + cell * (192 + 4) + x, y) > 128);
        return column;
    };
    const std::string dark(static_cast<std::size_t>(stripHeight), '\0');
    int textLeft = -1, textRight = -1;
    for (int x = 0; x < 192; ++x)
        if (stripColumn(0, x) != dark) {
            if (textLeft < 0) textLeft = x;
            textRight = x;
        }
    ASSERT_GT(textRight - textLeft, 40) << "no label text";
    // 12 characters: the last three digits are about a quarter of the text.
    const int textWidth = textRight - textLeft + 1;
    int sameBefore = 0, differentAfter = 0;
    for (int x = textLeft; x < textLeft + textWidth * 2 / 3; ++x) sameBefore += stripColumn(0, x) == stripColumn(1, x);
    for (int x = textRight - textWidth / 5; x <= textRight; ++x)
        differentAfter += stripColumn(0, x) != stripColumn(1, x);
    EXPECT_EQ(sameBefore, textWidth * 2 / 3);
    EXPECT_GT(differentAfter, 3);
    // Cell 10 (row 2, column 5) is past the ninth picture.
    const int x10 = 4 + 4 * (192 + 4), y10 = g.CellTop(1);
    EXPECT_EQ(red(x10 + 50, y10 + 50), 24);
}

TEST(ToolThumbs, TheTitleLineNamesTheFile) {
    // The same stream under a short and a long name: the title's text reaches
    // further right for the long one, and nothing is drawn in the title band
    // past the text.
    const std::vector<unsigned char> bytes =
        qet_test::ReadFileBytes(std::string(QET_SOURCE_DIR) + "/samples/sample.m2v");
    const std::string dir = qet_test::TempDir();
    int rightmost[2] = {-1, -1};
    const char* names[2] = {"a.m2v", "a_much_longer_file_name_than_the_other.m2v"};
    const SheetGeometry g{9, 5, 192, 154};
    for (int i = 0; i < 2; ++i) {
        const std::string file = dir + "/" + names[i];
        qet_test::WriteFileBytes(file, bytes);
        const std::string sheet = dir + "/sheet" + std::to_string(i) + ".png";
        ToolRun r = RunTool("thumbs " + Quote(file) + " -o " + Quote(sheet));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<unsigned char> rgb = DecodeRgb(sheet);
        ASSERT_EQ(rgb.size(), std::size_t(g.Width()) * g.Height() * 3);
        int lit = 0;
        for (int y = 0; y < g.TitleHeight(); ++y)
            for (int x = 0; x < g.Width(); ++x)
                if (rgb[(std::size_t(y) * g.Width() + x) * 3] > 200) {
                    ++lit;
                    rightmost[i] = std::max(rightmost[i], x);
                }
        EXPECT_GT(lit, 100) << names[i];
    }
    // About 37 more characters at 20 pixels.
    EXPECT_GT(rightmost[1], rightmost[0] + 37 * 6);
    EXPECT_LT(rightmost[1], g.Width() - 4);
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
        // Steps shorter than the entries' spacing show each entry once.  160
        // pixels across hold no title line of more than one or two parts:
        // "sample.m2v", "00:00:04.080 · 720x576", "25 fps · 9 entries".
        {"--every 0.1 --columns 3 --width 48", {9, 3, 48, 38, 3}},
        {"--columns 20", {9, 9, 192, 154}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string sheet = qet_test::TempDir() + "/sheet.png";
        ToolRun r = RunTool("thumbs " + Quote(sample) + " -o " + Quote(sheet) + " " + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.substr(r.out.find(':')),
                  ": " + std::to_string(c.g.count) + " pictures, " + std::to_string(c.g.columns) + " columns, " +
                      std::to_string(c.g.Width()) + "x" + std::to_string(c.g.Height()) + "\n");
        EXPECT_EQ(PngSize(sheet), std::make_pair(std::uint32_t(c.g.Width()), std::uint32_t(c.g.Height())));
    }
}

TEST(ToolThumbs, KeepsTheDisplayAspectOfEachKindOfStream) {
    struct Case {
        std::string stream;
        int thumbHeight;  // at the default 192 across
    } cases[] = {
        {"mpeg2_pal_wide", 108},                 // 16:9
        {"mpeg2enc_ntsc_closed", 128},           // square samples: 3:2
        {"mpeg1_ntsc", 130},                     // 352x240 with MPEG-1's pel aspect
        {"conf-tek7-422-smallslices.m2v", 144},  // 4:3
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
        // One column is too narrow for the title on one line: the band holds
        // as many lines as the wrap took, between two and the five parts.
        SheetGeometry g{EntryCount(source), 1, 192, c.thumbHeight};
        const auto [w, h] = PngSize(sheet);
        EXPECT_EQ(w, std::uint32_t(g.Width()));
        bool someLines = false;
        for (g.titleLines = 2; g.titleLines <= 5; ++g.titleLines) someLines |= h == std::uint32_t(g.Height());
        EXPECT_TRUE(someLines) << "height " << h;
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
