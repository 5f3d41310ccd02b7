// qetm2v thumbs FILE -o SHEET.png [--columns C] [--width W] [--every SECONDS]:
// a contact sheet of one picture per random-access entry, or one every
// SECONDS, each labelled with its time.  Seeks in key-frame mode, so each
// picture costs one intra picture's decoding.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "tools/Cli.h"
#include "tools/ContactSheet.h"
#include "tools/DecodedPicture.h"
#include "tools/OpenCommandReader.h"
#include "tools/PictureToRgb.h"
#include "tools/ProgressBar.h"
#include "tools/SettingsOption.h"
#include "tools/TuningOptions.h"
#include "tools/TimeLabel.h"

namespace {

constexpr int kDefaultColumns = 5;
constexpr int kDefaultWidth = 192;

bool ParseNumber(const std::string& text, double* out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseWhole(const std::string& text, int low, int high, int* out) {
    double v = 0;
    if (!ParseNumber(text, &v) || v != std::floor(v) || v < low || v > high) return false;
    *out = static_cast<int>(v);
    return true;
}

// Entries on the reader's timeline, and which of them the sheet shows: all,
// or for every multiple of the step the last entry before it (the one a
// key-frame seek lands on), each once.
std::vector<double> SheetEntryTimes(const std::vector<double>& entryTimes, double stepMs, double durationMs) {
    if (stepMs <= 0.0) return entryTimes;
    std::vector<double> chosen;
    std::size_t e = 0;
    for (double t = 0.0; t < durationMs || chosen.empty(); t += stepMs) {
        while (e + 1 < entryTimes.size() && entryTimes[e + 1] < t) ++e;
        if (chosen.empty() || chosen.back() != entryTimes[e]) chosen.push_back(entryTimes[e]);
        if (e + 1 >= entryTimes.size() && entryTimes[e] < t) break;
    }
    return chosen;
}

int RunThumbs(const std::vector<std::string>& args) {
    auto parsed = qetcli::ParseArgs(args, {"--progress"}, {"-o", "--columns", "--width", "--every", qetm2v::kSettingsOption,
                                     qetm2v::kScanPauseOption, qetm2v::kThreadsOption});
    if (!parsed) return qetcli::kExitError;
    if (parsed->positional.size() != 1)
        return qetcli::UsageError("thumbs needs exactly one FILE (see qetm2v thumbs --help)");
    const auto& opts = parsed->options;
    if (!opts.count("-o")) return qetcli::UsageError("thumbs needs -o SHEET.png");
    int columns = kDefaultColumns, width = kDefaultWidth;
    double everySeconds = 0.0;
    if (opts.count("--columns") && !ParseWhole(opts.at("--columns"), 1, 100, &columns))
        return qetcli::UsageError("--columns needs a whole number from 1 to 100");
    if (opts.count("--width") && !ParseWhole(opts.at("--width"), 48, 4096, &width))
        return qetcli::UsageError("--width needs a whole number of pixels from 48 to 4096");
    if (opts.count("--every") && (!ParseNumber(opts.at("--every"), &everySeconds) || everySeconds < 0.001))
        return qetcli::UsageError("--every needs a number of seconds, at least 0.001");
    const std::string& file = parsed->positional[0];
    const std::string& sheetPath = opts.at("-o");
    const bool progress = qetm2v::ProgressWanted(parsed->flags.count("--progress") > 0);

    ComPtr<Im2vFile3> reader;
    const auto setUp = [](Im2vFile3* r) {
        r->put_SeekMode(1);
        r->put_CompressedVideo(VARIANT_FALSE);
    };
    if (int code = qetm2v::OpenCommandReader(*parsed, file, &reader, setUp); code != qetcli::kExitOk) return code;

    ComPtr<IQETm2vIndexInspect> inspect;
    HRESULT hr = reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    if (FAILED(hr)) return qetcli::ReportFailure(hr);
    DOUBLE duration = 0, timeBase = 0;
    LONG count = 0;
    if (FAILED(hr = reader->get_videoDuration(&duration)) || FAILED(hr = inspect->get_TimeBase(&timeBase)) ||
        FAILED(hr = inspect->get_EntryCount(&count)))
        return qetcli::ReportFailure(hr);
    std::vector<double> entryTimes;
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = 0;
        DOUBLE pts = 0;
        if (FAILED(hr = inspect->GetEntry(i, &offset, &pts))) return qetcli::ReportFailure(hr);
        entryTimes.push_back(pts - timeBase);
    }
    if (entryTimes.empty()) return qetcli::UsageError(file + " has no random-access entry");
    const std::vector<double> times = SheetEntryTimes(entryTimes, everySeconds * 1000.0, duration);

    LONG codedWidth = 0, codedHeight = 0, aspectNum = 0, aspectDen = 0;
    ComPtr<IUnknown> formatUnknown;
    ComPtr<IVideoFormat> format;
    reader->get_videoFormat(formatUnknown.put());
    if (formatUnknown && SUCCEEDED(formatUnknown->QueryInterface(IID_IVideoFormat, format.put_void())) && format) {
        format->GetWidth(&codedWidth);
        format->GetHeight(&codedHeight);
        format->GetDisplayAspect(&aspectNum, &aspectDen);
    }
    const int thumbHeight = qetm2v::ThumbHeight(width, codedWidth, codedHeight, aspectNum, aspectDen);
    const qetm2v::SheetLayout layout =
        qetm2v::LayoutSheet(static_cast<int>(times.size()), columns, width, thumbHeight);

    qetm2v::ContactSheetWriter sheet;
    if (!sheet.Open(sheetPath, layout)) return qetcli::UsageError(sheet.Error());
    qetm2v::PictureToRgb toRgb;
    qetm2v::ProgressBar bar("pictures", progress);
    std::size_t missing = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Just past the entry: the key-frame seek takes the entry before the time.
        reader->Seek(times[i] + 1.0);
        DOUBLE shownAt = times[i];
        reader->get_videoCurrentTime(&shownAt);
        ComPtr<IUnknown> video;
        reader->ReadVideo(video.put());
        qetm2v::DecodedPicture picture;
        qetm2v::RgbImage thumb;
        if (!video || !picture.Load(video.get()) || !toRgb.Convert(picture, width, thumbHeight, &thumb)) {
            // Keep the grid in time order: an empty cell with the wanted time.
            thumb = qetm2v::RgbImage(width, thumbHeight, {0, 0, 0});
            shownAt = times[i];
            ++missing;
        }
        if (!sheet.Add(thumb, qetm2v::FormatTimeLabel(shownAt))) return qetcli::UsageError(sheet.Error());
        bar.Update(static_cast<double>(i + 1) / times.size(), -1.0);
    }
    bar.Clear();
    if (!sheet.Finish()) return qetcli::UsageError(sheet.Error());
    reader->CloseFile();
    std::cout << sheetPath << ": " << times.size() << (times.size() == 1 ? " picture, " : " pictures, ")
              << layout.columns << (layout.columns == 1 ? " column, " : " columns, ") << layout.width << "x"
              << layout.height << std::endl;
    if (missing > 0)
        std::cerr << "qetm2v: " << missing << " of " << times.size() << " pictures could not be decoded" << std::endl;
    return qetcli::kExitOk;
}

const qetcli::CommandRegistrar registrar({
    "thumbs",
    "write a contact sheet (PNG) of FILE's pictures, labelled with their times",
    "usage: qetm2v thumbs FILE -o SHEET.png [--columns C] [--width W] [--every SECONDS]\n"
    "                          [--settings DOC] [--scan-pause MS] [--threads N] [--progress]\n\n"
    "Opens FILE and draws one picture per random-access entry (or, with --every,\n"
    "one every SECONDS: the entry a key-frame seek lands on, each entry once) into\n"
    "a grid, each labelled with its time on the reader's timeline as\n"
    "hh:mm:ss.mmm.  Pictures keep the stream's display aspect.  The seeks stop at\n"
    "random-access entries (SeekMode 1), so long files stay fast.\n\n"
    "  -o SHEET.png   the PNG to write (required)\n"
    "  --columns C    pictures per row, 1 to 100 (default 5)\n"
    "  --width W      width of each picture in pixels, 48 to 4096 (default 192)\n"
    "  --every S      one picture every S seconds instead of one per entry\n"
    "  --settings DOC restore the index from the settings document DOC (see\n"
    "                 qetm2v index) instead of scanning\n"
    "  --scan-pause MS pause MS milliseconds (0..1000) after each 50 MiB piece of\n"
    "                 the scan, to leave the disk to other programs; 0 by default\n"
    "  --threads N    decoder slice threads, 1..64; 0 (the default) lets the\n"
    "                 decoder choose\n"
    "  --progress     draw the progress bars on stderr even when it is not a terminal\n\n"
    "Prints \"SHEET.png: N pictures, C columns, WIDTHxHEIGHT\".  A picture that cannot\n"
    "be decoded leaves its cell black, labelled with the wanted time, and is\n"
    "counted in a warning on stderr.\n"
    "exit status: 0 ok, 2 error, 130 cancelled\n",
    RunThumbs,
});

}  // namespace
