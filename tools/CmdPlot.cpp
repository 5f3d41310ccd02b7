// qetm2v plot FILE -o CHART.png [--width W] [--height H] [--json]: a chart of
// the stream for a person checking an encode or a capture: each frame's
// coded size as a bar coloured by type, entries and GOP boundaries marked,
// the bitrate over a sliding second as a line.  One pass of compressed
// delivery after the opening: headers are read, nothing is decoded.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "hostkit/ContainerFacts.h"
#include "tools/ChartDrawing.h"
#include "tools/ChartLayout.h"
#include "tools/ChartText.h"
#include "tools/Cli.h"
#include "tools/CommandLine.h"
#include "tools/OpenCommandReader.h"
#include "tools/PictureSizes.h"
#include "tools/PngWriter.h"
#include "tools/ProgressBar.h"
#include "tools/PulldownOption.h"
#include "tools/SheetFont.h"
#include "tools/SlidingBitrate.h"
#include "tools/TimeLabel.h"
#include "tools/TitleText.h"
#include "tools/VideoFormatText.h"

namespace {

// Draws one PNG chart of a stream's coded frame sizes and bitrate. Run opens the reader in
// compressed delivery, collects the facts for the title, and has ReadSizedFrames turn one pass
// over the file into a list of SizedFrame. From that list come the sliding bitrate, then the
// totals that need both, then the layout, whose scales depend on the totals. The drawing calls and
// the JSON builders share the list and the final layout, so the printed numbers describe the same
// chart as the picture. The reader is closed once the list is filled.
constexpr int kDefaultWidth = 1280, kMinWidth = 320, kMaxWidth = 8192;
// Run does not check the size again: it relies on the limits handed to WholeNumber in Declare.
constexpr int kDefaultHeight = 560, kMinHeight = 240, kMaxHeight = 4096;

// 850,000 gives "850 kb/s" and 1,500,000 gives "1.50 Mb/s"; both units are decimal, 1000 and not
// 1024.
std::string Rate(double bitsPerSecond) {
    char text[32];
    if (bitsPerSecond >= 1e6)
        std::snprintf(text, sizeof text, "%.2f Mb/s", bitsPerSecond / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f kb/s", bitsPerSecond / 1e3);
    return text;
}

struct StreamTotals {
    long counts[qetm2v::kBarTypes] = {};
    long entries = 0, gops = 0;
    double bytes = 0, largest = 0, peakBits = 0, endMs = 0;
};

StreamTotals Totals(const std::vector<qetm2v::SizedFrame>& frames, const std::vector<qetm2v::BitrateSample>& rate) {
    StreamTotals t;
    for (const qetm2v::SizedFrame& f : frames) {
        ++t.counts[qetm2v::BarTypeIndex(f.type)];
        t.entries += f.key;
        t.gops += f.gopStart;
        t.bytes += static_cast<double>(f.bytes);
        t.largest = std::max(t.largest, static_cast<double>(f.bytes));
        // The latest end found, not the last frame's end, so the order of the list does not
        // matter.
        t.endMs = std::max(t.endMs, f.EndMs());
    }
    for (const qetm2v::BitrateSample& s : rate) t.peakBits = std::max(t.peakBits, s.bitsPerSecond);
    return t;
}

// {"clip.ts", "MPEG-2 transport stream, video PID 0x0100", "mpeg2video (...)",
// "00:00:06.000", "150 frames: 13 I, 38 P, 99 B", ...}
std::vector<std::string> ChartTitle(const std::string& file, const std::optional<QETHostKit::ContainerFacts>& container,
                                    const std::optional<QETHostKit::VideoFormatFacts>& format,
                                    const std::string& pulldown, double spanMs, std::size_t frameCount,
                                    const StreamTotals& t) {
    std::vector<std::string> parts{std::filesystem::path(file).filename().string()};
    if (container && container->IsContainer()) parts.push_back(container->Summary());
    if (format) parts.push_back(qetm2v::VideoFormatLine(*format));
    parts.push_back(qetm2v::FormatTimeLabel(spanMs) +
                    (pulldown.empty() || pulldown == "coded" ? std::string() : " (timeline: " + pulldown + ")"));
    std::string types = std::to_string(frameCount) + (frameCount == 1 ? " frame:" : " frames:");
    // The first three types appear even at zero, later ones when they occur. Type 0 is therefore
    // always printed, so the comma before each later type has something to follow: counts of 1, 0,
    // 2 and 0 in 3 frames give "3 frames: 1 I, 0 P, 2 B".
    for (int i = 0; i < qetm2v::kBarTypes; ++i)
        if (t.counts[i] || i < 3)
            types += std::string(i ? ", " : " ") + std::to_string(t.counts[i]) + " " + qetm2v::BarType(i);
    parts.push_back(types);
    parts.push_back(std::to_string(t.entries) + (t.entries == 1 ? " entry, " : " entries, ") + std::to_string(t.gops) +
                    (t.gops == 1 ? " GOP" : " GOPs"));
    // Bytes times 8 bits times 1000 ms per second, over milliseconds: 3,000,000 bytes in 6000 ms
    // are 4,000,000 bits per second, "4.00 Mb/s". The test keeps a zero span from dividing.
    parts.push_back("mean " + Rate(spanMs > 0 ? t.bytes * 8000.0 / spanMs : 0) + ", peak " + Rate(t.peakBits) +
                    " over 1 s");
    return parts;
}

// Gives the scales that turn pixels back into values: at 5 ms per column, a frame at 480 ms lies
// 96 columns right of the plot's left edge. Run passes the final layout, not the one-line trial.
nlohmann::json ChartJson(const qetm2v::ChartLayout& l) {
    return {{"plot", {{"left", l.plotLeft}, {"top", l.plotTop}, {"width", l.plotWidth}, {"height", l.plotHeight}}},
            {"ms_per_column", l.msPerColumn},
            {"bytes_top", l.bytes.top},
            {"bits_per_second_top", l.bits.top},
            {"time_step_ms", l.timeStepMs},
            {"marks", {{"top", l.markTop}, {"height", l.markHeight}}}};
}

nlohmann::json FramesJson(const std::vector<qetm2v::SizedFrame>& frames) {
    nlohmann::json list = nlohmann::json::array();
    // The type is a char, which the JSON library would store as a number, so it is made a string
    // of one character.
    for (const qetm2v::SizedFrame& f : frames)
        list.push_back({{"number", f.number},
                        {"time_ms", f.timeMs},
                        {"duration_ms", f.durationMs},
                        {"picture_type", std::string(1, f.type)},
                        {"bytes", f.bytes},
                        {"key", f.key},
                        {"gop_start", f.gopStart},
                        {"coded_pictures", f.codedPictures}});
    return list;
}

nlohmann::json BitrateJson(const std::vector<qetm2v::BitrateSample>& samples) {
    nlohmann::json list = nlohmann::json::array();
    for (const qetm2v::BitrateSample& s : samples)
        list.push_back({{"time_ms", s.timeMs}, {"bits_per_second", s.bitsPerSecond}});
    return {{"window_ms", qetm2v::kBitrateWindowMs}, {"samples", list}};
}

struct PlotArgs {
    std::string file;
    // Optional until parsed; Declare marks -o as required, and Run dereferences it without a test.
    std::optional<std::string> chartPath;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    bool json = false;
    qetm2v::OpeningArgs opening;
};

int Run(const PlotArgs& args) {
    const std::string& file = args.file;
    const std::string& chartPath = *args.chartPath;
    const int width = args.width, height = args.height;

    ComPtr<Im2vFile3> reader;
    // Passed as a hook because there is no reader here before OpenCommandReader fills it in.
    // Without compressed delivery the pass would not hand over the coded bytes that the bars
    // measure.
    const auto setUp = [](Im2vFile3* r) { r->put_CompressedVideo(VARIANT_TRUE); };
    if (int code = qetm2v::OpenCommandReader(args.opening, file, &reader, setUp); code != qetcli::kExitOk) return code;
    ComPtr<IQETm2vIndexInspect> inspect;
    HRESULT hr = reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    if (FAILED(hr)) return qetcli::ReportFailure(hr, file + ": the reader has no index inspection");
    DOUBLE duration = 0;
    LONG entryCount = 0;
    // The second getter runs if the first succeeded, and hr keeps the code of the one that failed.
    if (FAILED(hr = reader->get_videoDuration(&duration)) || FAILED(hr = inspect->get_EntryCount(&entryCount)))
        return qetcli::ReportFailure(hr, file + ": reading the index");
    ComPtr<IUnknown> formatUnknown;
    // The result is not tested; format is optional, and ChartTitle leaves its part out when it is
    // empty.
    reader->get_videoFormat(formatUnknown.put());
    const auto format = QETHostKit::ReadVideoFormat(formatUnknown.get());
    const auto container = QETHostKit::ReadContainerFacts(reader.get());
    const std::string pulldown = qetm2v::ReaderPulldown(reader.get());

    // Opened before the pass, so that a path that cannot be written fails at once.
    qetm2v::PngRowWriter png;
    if (!png.Open(chartPath, width, height)) return qetcli::UsageError(chartPath + ": " + png.Error());
    std::vector<qetm2v::SizedFrame> frames;
    {
        // The inner block ends the bar's life with the pass, before the messages further down are
        // written.
        qetm2v::ProgressBar bar("reading", qetm2v::ProgressWanted(args.opening.progress));
        std::string what;
        if (FAILED(hr = qetm2v::ReadSizedFrames(reader.get(), duration, bar, &frames, &what)))
            return qetcli::ReportFailure(hr, file + ": " + what);
    }
    reader->CloseFile();
    if (frames.empty()) return qetcli::UsageError(file + ": no pictures, nothing to plot");

    const std::vector<qetm2v::BitrateSample> rate = qetm2v::SlidingBitrate(frames);
    const StreamTotals totals = Totals(frames, rate);
    // The longer of the two, so a frame that ends after the stated duration still fits on the time
    // axis: 6000 ms stated and a last end at 6040 give 6040.
    const double spanMs = std::max(static_cast<double>(duration), totals.endMs);
    qetm2v::SheetFont font;
    font.Load(qetm2v::DefaultSheetFontPath());
    // A font that fails to load is reported but does not stop the chart or change the exit code.
    if (!font.Error().empty()) std::cerr << "qetm2v: " << font.Error() << ": the chart has no text" << std::endl;
    // Holds the font by reference, so font has to outlive both LayoutChart calls.
    const qetm2v::TextWidth measure = [&font](const std::string& text, int size) { return font.Width(text, size); };
    const double maxBits = rate.empty() ? 0.0 : totals.peakBits;
    // The title's wrapping needs a text size and gap from a layout, and the layout needs the
    // number of title lines. A trial for one line breaks the circle; the second call below uses
    // the real count. At width 1280 and a gap of 10, the title may take 1260 pixels.
    const qetm2v::ChartLayout oneLine = qetm2v::LayoutChart(width, height, 1, spanMs, totals.largest, maxBits, measure);
    const std::vector<std::string> title =
        qetm2v::WrapTitle(font, ChartTitle(file, container, format, pulldown, spanMs, frames.size(), totals),
                          oneLine.titleSize, width - 2 * oneLine.gap);
    const qetm2v::ChartLayout layout =
        qetm2v::LayoutChart(width, height, static_cast<int>(title.size()), spanMs, totals.largest, maxBits, measure);

    // Each step paints over the ones before, so the order decides what stays visible: grid and
    // entry lines lie behind the bars, the bitrate line in front of them, the axis labels last.
    qetm2v::RgbImage image(width, height, qetm2v::kChartBackground);
    qetm2v::DrawGrid(image, layout);
    qetm2v::DrawEntryLines(image, layout, frames);
    qetm2v::DrawBars(image, layout, qetm2v::BarsByColumn(frames, layout));
    qetm2v::DrawBitrateLine(image, layout, rate);
    qetm2v::DrawMarks(image, layout, frames);
    qetm2v::DrawChartTitle(font, image, layout, title);
    // Slot 3 of the counts is a type that the title also leaves out at zero. The second flag says
    // whether frames outnumber the plot's columns, as with 2000 frames on 1100 columns, when a
    // column can stand for several frames.
    qetm2v::DrawLegend(font, image, layout, totals.counts[3] > 0,
                       frames.size() > static_cast<std::size_t>(layout.plotWidth));
    qetm2v::DrawAxisLabels(font, image, layout);
    for (int y = 0; y < height; ++y)
        if (!png.WriteRow(image.Row(y))) return qetcli::UsageError(chartPath + ": " + png.Error());
    // Checked like the rows, so the closing line appears after the writer has reported success for
    // the whole file.
    if (!png.Finish()) return qetcli::UsageError(chartPath + ": " + png.Error());

    // A mismatch is a warning and leaves the exit code alone. The JSON entry_count is the index's
    // number, while the text line and the title show the count from the headers.
    if (totals.entries != entryCount)
        std::cerr << "qetm2v: " << file << ": the index holds " << entryCount << " entries, the headers show "
                  << totals.entries << std::endl;
    if (args.json) {
        qetcli::PrintJson({{"file", file},
                           {"output", chartPath},
                           {"width", width},
                           {"height", height},
                           {"duration_ms", spanMs},
                           {"entry_count", entryCount},
                           {"frame_count", frames.size()},
                           {"frames", FramesJson(frames)},
                           {"bitrate", BitrateJson(rate)},
                           {"chart", ChartJson(layout)}});
    } else {
        std::cout << chartPath << ": " << frames.size() << (frames.size() == 1 ? " frame, " : " frames, ")
                  << totals.entries << (totals.entries == 1 ? " entry, " : " entries, ") << width << "x" << height
                  << std::endl;
    }
    return qetcli::kExitOk;
}

void Declare(qetcli::CommandLine& line, PlotArgs* args) {
    line.Describe(
        "Opens FILE, reads its coded pictures once without decoding them (compressed\n"
        "delivery: the headers tell the type, the bytes the size) and draws one PNG:\n"
        "each frame's coded size (with the headers before its picture) as a bar\n"
        "coloured by type, I red, P blue, B green, D grey, in coding order at the\n"
        "time the reader delivers it; under the bars a triangle at each random-access\n"
        "entry and a half tick at each other group-of-pictures header (with faint\n"
        "lines through the plot when entries lie 8 pixels apart or more); the\n"
        "bitrate over the second before each frame's end as a yellow line, with its\n"
        "axis on the right; time on the reader's timeline as hh:mm:ss.mmm; and a\n"
        "title with the file's facts (container, format, duration, frames by type,\n"
        "entries and GOPs, mean and peak bitrate).\n\n"
        "A bar is a frame: the two field pictures of a field-coded frame make one\n"
        "bar, their sizes added, of the first field's type (ffprobe counts them so).\n"
        "When frames outnumber the plot's columns, each column shows the largest\n"
        "frame of each type it holds, the tallest behind, so every type's peak stays\n"
        "visible; a frame narrower than a column falls in the column of its middle.\n");
    line.Note(
        "Prints \"CHART.png: N frames, E entries, WIDTHxHEIGHT\".  Should the headers\n"
        "show another number of entries than the index holds, a line on stderr says so.\n");
    line.ExitStatus(qetcli::kExitOk, "ok");
    line.File(&args->file);
    line.Required(line.Text("-o", "CHART.png", &args->chartPath, "the PNG to write (required)"));
    line.Value("--width", "W", &args->width, qetcli::WholeNumber(kMinWidth, kMaxWidth, "pixels"),
               "the picture's width in pixels, {range} (default {default})");
    line.Value("--height", "H", &args->height, qetcli::WholeNumber(kMinHeight, kMaxHeight, "pixels"),
               "the picture's height in pixels, {range} (default {default})");
    line.Flag("--json", &args->json,
              "print the numbers behind the chart: {\"file\", \"output\", \"width\", \"height\", \"duration_ms\", "
              "\"entry_count\", \"frame_count\", \"frames\": [{\"number\", \"time_ms\", \"duration_ms\", "
              "\"picture_type\", \"bytes\", \"key\", \"gop_start\", \"coded_pictures\"}], \"bitrate\": "
              "{\"window_ms\", \"samples\": [{\"time_ms\", \"bits_per_second\"}]}, \"chart\": {\"plot\": "
              "{\"left\", \"top\", \"width\", \"height\"}, \"ms_per_column\", \"bytes_top\", "
              "\"bits_per_second_top\", \"time_step_ms\", \"marks\": {\"top\", \"height\"}}}; a bar of B bytes is "
              "round(B / bytes_top x height) rows tall, time T lies T / ms_per_column columns right of the plot's "
              "left edge");
    qetm2v::DeclareOpeningOptions(line, &args->opening, qetm2v::OpeningOptions::kWithoutTuning);
}

const qetcli::CommandRegistrar registrar(qetcli::MakeCommand(
    "plot", "draw a chart (PNG) of FILE's frame sizes by type, its entries and GOPs and its bitrate", Declare, Run));

}  // namespace
