// qetm2v thumbs FILE -o SHEET.png [--columns C] [--width W] [--every SECONDS]:
// a contact sheet of one picture per random-access entry, or one every
// SECONDS, each labelled with its time.  Seeks in key-frame mode, so each
// picture costs one intra picture's decoding.
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "hostkit/ErrorDescription.h"
#include "hostkit/OrderedParts.h"
#include "hostkit/PartReaders.h"
#include "hostkit/ReaderParams.h"
#include "tools/Cli.h"
#include "tools/CommandLine.h"
#include "tools/ContactSheet.h"
#include "tools/DecodedPicture.h"
#include "tools/DeliveryTally.h"
#include "tools/JobsOption.h"
#include "tools/OpenCommandReader.h"
#include "tools/PictureToRgb.h"
#include "tools/ProgressBar.h"
#include "tools/PulldownOption.h"
#include "tools/TimeLabel.h"
#include "tools/VideoFormatText.h"
#include "tools/WorkProgress.h"

namespace {

// Writes a contact sheet of pictures taken at random-access entries. Open gathers the entries'
// times, the duration and the format; Plan chooses the times and fixes the grid; Write pulls one
// Cell per time from Cells and adds it to the ContactSheetWriter in time order. Cells hides
// whether one reader or several make the pictures. The first reader is shared by Write and worker
// 0, so Cells has to be gone before Write collects decode damage and closes the file. A picture
// that fails to convert leaves a black cell, while a reader error ends the command.
constexpr int kDefaultColumns = 5;
constexpr int kDefaultWidth = 192;

// Entries on the reader's timeline, and which of them the sheet shows: all,
// or for every multiple of the step the last entry before it (the one a
// key-frame seek lands on), each once.
std::vector<double> SheetEntryTimes(const std::vector<double>& entryTimes, double stepMs, double durationMs) {
    // Zero is the default of --every and means one picture per entry.
    if (stepMs <= 0.0) return entryTimes;
    std::vector<double> chosen;
    std::size_t e = 0;
    // Needs at least one entry, which Open guarantees. The second condition forces one round when
    // the duration is 0. Entries at 0, 480, 960 and 1440 ms with a step of 1000 and a duration of
    // 1920: t = 0 takes 0, t = 1000 takes 960, and t = 2000 is past the end. For t = 480 the entry
    // at 480 is not taken but the one before it.
    for (double t = 0.0; t < durationMs || chosen.empty(); t += stepMs) {
        while (e + 1 < entryTimes.size() && entryTimes[e + 1] < t) ++e;
        // e never moves back, so comparing with the last choice is enough to keep each entry once.
        if (chosen.empty() || chosen.back() != entryTimes[e]) chosen.push_back(entryTimes[e]);
        // Once the last entry lies before t, later steps can pick nothing new; without this a tiny
        // step would go on counting to the end of the duration.
        if (e + 1 >= entryTimes.size() && entryTimes[e] < t) break;
    }
    return chosen;
}

// One cell of the sheet: the picture a key-frame seek lands on, scaled.
struct Cell {
    qetm2v::RgbImage thumb;
    double shownAt = 0;
    bool ok = false;
    std::string failure;  // "0xXXXXXXXX message" when the reader failed
};

// (No reader: one of the side readers could not open, the cell stays empty.)
Cell MakeCell(Im2vFile3* reader, double entryTime, qetm2v::PictureToRgb* toRgb, int width, int height) {
    Cell cell;
    ComPtr<IUnknown> video;
    if (reader) {
        // Just past the entry: the key-frame seek takes the entry before the time.
        HRESULT hr = reader->Seek(entryTime + 1.0);
        // A fallback: the getter's result is not tested, so the wanted time stands if it writes
        // nothing.
        cell.shownAt = entryTime;
        reader->get_videoCurrentTime(&cell.shownAt);
        // Read after the time, so shownAt is the seek's own position. A failed seek skips the read
        // and hr keeps its code.
        if (SUCCEEDED(hr)) hr = reader->ReadVideo(video.put());
        if (FAILED(hr)) cell.failure = QETHostKit::TakeFailureText(hr);
    }
    qetm2v::DecodedPicture picture;
    // Each test guards the next: no picture object, no Load. A cell can thus be not ok with an
    // empty failure text, which Write counts as missing instead of stopping.
    cell.ok = video && picture.Load(video.get()) && toRgb->Convert(picture, width, height, &cell.thumb);
    if (!cell.ok) {
        // Keep the grid in time order: an empty cell with the wanted time.
        cell.thumb = qetm2v::RgbImage(width, height, {0, 0, 0});
        cell.shownAt = entryTime;
    }
    return cell;
}

// The cells of the sheet in order, made by `jobs` readers side by side (the
// first one among them), each over a run of consecutive times.
class Cells {
public:
    // first was asked for the pulldown mode askedPulldown before it opened.
    Cells(Im2vFile3* first, const std::string& file, const std::string& askedPulldown, std::size_t jobs,
          const std::vector<double>& times, int width, int height)
        : first_(first), times_(times), width_(width), height_(height) {
        QETHostKit::ReaderRecipe recipe;
        // More readers than cells would have nothing to do: 8 jobs for 3 times become 3.
        jobs = std::min(jobs, times.size());
        // When the recipe cannot be read, the sheet is still made, by the first reader alone.
        if (jobs > 1 && SUCCEEDED(QETHostKit::ReadRecipe(first, file, askedPulldown, &recipe))) {
            recipe_ = std::move(recipe);
            // Sized before the workers start: each worker uses its own slot of readers_ and
            // toRgb_, and no resize may move them afterwards.
            readers_.resize(jobs);
            toRgb_ = std::vector<qetm2v::PictureToRgb>(jobs);
            // Runs of a few cells, so a slow one holds up little.
            const std::size_t parts = std::min(times.size(), jobs * 4);
            run_ = std::make_unique<QETHostKit::OrderedParts<Cell>>(
                parts, jobs, jobs + 2, [this, parts](std::size_t worker, std::size_t part, const auto& emit) {
                    Im2vFile3* reader = Reader(worker);
                    // Neighbouring parts share a bound, so each time falls in exactly one: 10
                    // times and 2 jobs give 8 parts, part 3 covers 3 and 4, part 7 covers 8 and 9.
                    // When emit returns false, the part is given up.
                    for (std::size_t i = times_.size() * part / parts; i < times_.size() * (part + 1) / parts; ++i)
                        if (!emit(MakeCell(reader, times_[i], &toRgb_[worker], width_, height_))) return;
                });
        } else {
            toRgb_ = std::vector<qetm2v::PictureToRgb>(1);
        }
    }

    // Call with i = 0, 1, 2 and so on, once per time: with workers running, i is ignored and the
    // next cell in order comes back, and past the last there is none to dereference.
    Cell Next(std::size_t i) {
        if (!run_) return MakeCell(first_, times_[i], &toRgb_[0], width_, height_);
        return *run_->Next();
    }

private:
    // The worker's reader: the first one for worker 0, else its own, in key-frame seek mode.
    Im2vFile3* Reader(std::size_t worker) {
        // While the workers run, worker 0 uses the caller's reader, so the caller must leave it
        // alone until the Cells object is gone.
        if (worker == 0) return first_;
        // Opened when the worker first needs it, and tried again at its next part if the slot is
        // still empty. Meanwhile MakeCell gets null and returns black cells.
        if (!readers_[worker] && SUCCEEDED(QETHostKit::OpenFromRecipe(*recipe_, &readers_[worker])))
            readers_[worker]->put_SeekMode(static_cast<LONG>(qetseek::SeekMode::KeyBefore));
        return readers_[worker].get();
    }

    Im2vFile3* first_;
    // A reference, so the vector passed in has to outlive this object; Write passes plan.times.
    const std::vector<double>& times_;
    int width_, height_;
    std::optional<QETHostKit::ReaderRecipe> recipe_;
    std::vector<ComPtr<Im2vFile3>> readers_;
    std::vector<qetm2v::PictureToRgb> toRgb_;
    std::unique_ptr<QETHostKit::OrderedParts<Cell>> run_;  // last: its workers use the rest
};

// {"sample.m2v", "00:00:04.080", "720x576", "25 fps", "9 entries"}
std::vector<std::string> SheetTitle(const std::string& file, double durationMs,
                                    const std::optional<QETHostKit::VideoFormatFacts>& f, long entries) {
    std::vector<std::string> parts{std::filesystem::path(file).filename().string(),
                                   qetm2v::FormatTimeLabel(durationMs)};
    if (f) {
        parts.push_back(std::to_string(f->width) + "x" + std::to_string(f->height));
        parts.push_back(qetm2v::FrameRateText(*f) + " fps");
    }
    parts.push_back(std::to_string(entries) + (entries == 1 ? " entry" : " entries"));
    return parts;
}

// What the opening tells the sheet: the entries' times, the duration and the
// pictures' format.
struct OpenedFile {
    ComPtr<Im2vFile3> reader;
    // In milliseconds with the time base already taken off, the form in which MakeCell seeks.
    std::vector<double> entryTimes;
    double durationMs = 0;
    std::optional<QETHostKit::VideoFormatFacts> format;
};

// The pictures the sheet shows and how it is laid out.
struct SheetPlan {
    std::vector<double> times;
    int thumbHeight = 0;
    std::vector<std::string> title;
    qetm2v::SheetLayout layout;
};

struct ThumbsArgs {
    std::string file;
    std::optional<std::string> sheetPath;
    int columns = kDefaultColumns;
    int width = kDefaultWidth;
    double everySeconds = 0.0;
    bool json = false;
    int jobs = 1;
    qetm2v::OpeningArgs opening;
};

int Open(const ThumbsArgs& args, OpenedFile* opened) {
    // Shares the decoder threads among the jobs; a negative result leaves the reader's own setting
    // untouched.
    const long threadsPerJob = qetm2v::ThreadsPerJob(args.opening.tuning, qetm2v::JobCount(args.jobs));
    const auto setUp = [threadsPerJob](Im2vFile3* r) {
        // The same seek mode that Cells::Reader gives the side readers, so a cell's entry does not
        // depend on which reader made it.
        r->put_SeekMode(static_cast<LONG>(qetseek::SeekMode::KeyBefore));
        r->put_CompressedVideo(VARIANT_FALSE);
        if (threadsPerJob >= 0) QETHostKit::SetIntegerParam(r, qetparam::kDecoderThreads.Wide(), threadsPerJob);
    };
    if (int code = qetm2v::OpenCommandReader(args.opening, args.file, &opened->reader, setUp); code != qetcli::kExitOk)
        return code;
    Im2vFile3* reader = opened->reader.get();
    ComPtr<IQETm2vIndexInspect> inspect;
    HRESULT hr = reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    if (FAILED(hr)) return qetcli::ReportFailure(hr, args.file + ": the reader has no index inspection");
    DOUBLE duration = 0, timeBase = 0;
    LONG count = 0;
    if (FAILED(hr = reader->get_videoDuration(&duration)) || FAILED(hr = inspect->get_TimeBase(&timeBase)) ||
        FAILED(hr = inspect->get_EntryCount(&count)))
        return qetcli::ReportFailure(hr, args.file + ": reading the index");
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = 0;
        DOUBLE pts = 0;
        if (FAILED(hr = inspect->GetEntry(i, &offset, &pts)))
            return qetcli::ReportFailure(hr, args.file + ": reading entry " + std::to_string(i));
        // Moves the stream's time onto the reader's timeline: a pts of 10480 with a time base of
        // 10000 gives 480.
        opened->entryTimes.push_back(pts - timeBase);
    }
    // SheetEntryTimes reads the first entry without a test, so an empty list has to stop here.
    if (opened->entryTimes.empty()) return qetcli::UsageError(args.file + ": no random-access entry, nothing to show");
    opened->durationMs = duration;
    ComPtr<IUnknown> formatUnknown;
    reader->get_videoFormat(formatUnknown.put());
    opened->format = QETHostKit::ReadVideoFormat(formatUnknown.get());
    return qetcli::kExitOk;
}

SheetPlan Plan(const ThumbsArgs& args, const OpenedFile& opened, qetm2v::ContactSheetWriter& sheet) {
    SheetPlan plan;
    plan.times = SheetEntryTimes(opened.entryTimes, args.everySeconds * 1000.0, opened.durationMs);
    const auto& format = opened.format;
    const long codedWidth = format ? format->width : 0, codedHeight = format ? format->height : 0;
    const long aspectNum = format ? format->aspectNum : 0, aspectDen = format ? format->aspectDen : 0;
    plan.thumbHeight = qetm2v::ThumbHeight(args.width, codedWidth, codedHeight, aspectNum, aspectDen);
    const int pictures = static_cast<int>(plan.times.size());
    // A trial layout for wrapping the title; the final one below is made with the real number of
    // title lines.
    const qetm2v::SheetLayout oneLine = qetm2v::LayoutSheet(pictures, args.columns, args.width, plan.thumbHeight);
    const long entries = static_cast<long>(opened.entryTimes.size());
    plan.title = sheet.WrapTitle(SheetTitle(args.file, opened.durationMs, format, entries), oneLine);
    plan.layout =
        qetm2v::LayoutSheet(pictures, args.columns, args.width, plan.thumbHeight, static_cast<int>(plan.title.size()));
    return plan;
}

// The cells into the open sheet, then the sheet's line.
int Write(const ThumbsArgs& args, OpenedFile& opened, const SheetPlan& plan, qetm2v::ContactSheetWriter& sheet) {
    const std::string& sheetPath = *args.sheetPath;
    const std::vector<double>& times = plan.times;
    // Built in place because the workers' function holds this, which a move would invalidate, and
    // optional so that it can be ended early.
    std::optional<Cells> cells(std::in_place, opened.reader.get(), args.file,
                               qetm2v::AskedPulldown(args.opening.pulldown), qetm2v::JobCount(args.jobs), times,
                               args.width, plan.thumbHeight);
    qetm2v::ProgressBar bar("thumbs", qetm2v::WorkProgressWanted(args.opening.progress, args.json, false));
    qetm2v::DeliveryTally tally(opened.format ? opened.format->FramePeriodMs() : 0.0, 0.0);
    std::size_t missing = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const Cell cell = cells->Next(i);
        // cell is a copy, so its text survives the reset. The workers are ended before the message
        // and the return.
        if (!cell.failure.empty()) {
            cells.reset();
            std::cerr << "qetm2v: " << args.file << ": " << cell.failure << std::endl;
            return qetcli::kExitError;
        }
        if (!cell.ok)
            ++missing;
        else
            tally.Picture(cell.shownAt, 0.0);
        // Missing cells are added too, which keeps each later picture at its place in the grid.
        if (!sheet.Add(cell.thumb, qetm2v::FormatTimeLabel(cell.shownAt)))
            return qetcli::UsageError(sheetPath + ": " + sheet.Error());
        bar.UpdatePictures(static_cast<double>(i + 1) / times.size(), static_cast<long long>(i + 1));
    }
    bar.Clear();
    // Ends the workers first, because worker 0 uses the reader that is asked for damage and closed
    // below.
    cells.reset();
    if (!sheet.Finish()) return qetcli::UsageError(sheetPath + ": " + sheet.Error());
    tally.TakeDamage(opened.reader.get());
    opened.reader->CloseFile();
    const qetm2v::SheetLayout& layout = plan.layout;
    if (args.json)
        qetcli::PrintJson({{"file", args.file},
                           {"output", sheetPath},
                           {"pictures", times.size()},
                           {"missing", missing},
                           {"columns", layout.columns},
                           {"width", layout.width},
                           {"height", layout.height}});
    else
        std::cout << sheetPath << ": " << times.size() << (times.size() == 1 ? " picture, " : " pictures, ")
                  << layout.columns << (layout.columns == 1 ? " column, " : " columns, ") << layout.width << "x"
                  << layout.height << std::endl;
    // The sheet is already written at this point; missing pictures or decode errors change the
    // exit code, not the file.
    if (tally.Whole(static_cast<long>(missing))) return qetcli::kExitOk;
    // Each cell asks for one coded picture.
    std::cerr << tally.SummaryLine(args.file, static_cast<double>(times.size()), static_cast<long>(missing))
              << std::endl;
    return qetcli::kExitNo;
}

int Run(const ThumbsArgs& args) {
    OpenedFile opened;
    if (int code = Open(args, &opened); code != qetcli::kExitOk) return code;
    qetm2v::ContactSheetWriter sheet;
    const SheetPlan plan = Plan(args, opened, sheet);
    // Opened after Plan, which supplies the layout and title, and before the first seek, so a path
    // that cannot be written fails before a cell is made.
    if (!sheet.Open(*args.sheetPath, plan.layout, plan.title))
        return qetcli::UsageError(*args.sheetPath + ": " + sheet.Error());
    if (!sheet.FontError().empty())
        std::cerr << "qetm2v: " << sheet.FontError() << ": the sheet has no text" << std::endl;
    return Write(args, opened, plan, sheet);
}

void Declare(qetcli::CommandLine& line, ThumbsArgs* args) {
    line.Describe(
        "Opens FILE and draws one picture per random-access entry (or, with --every,\n"
        "one every SECONDS: the entry a key-frame seek lands on, each entry once) into\n"
        "a grid, each labelled with its time on the reader's timeline as\n"
        "hh:mm:ss.mmm.  Pictures keep the stream's display aspect.  The seeks stop at\n"
        "random-access entries (SeekMode 1), so long files stay fast.\n");
    line.Note(
        "While it decodes, a line on stderr shows the pictures done, their rate and\n"
        "the time left: on a terminal, not with --json, and always with --progress.\n"
        "Above the grid a title line gives the file name, duration, size, frame rate\n"
        "and number of entries.  Prints \"SHEET.png: N pictures, C columns,\n"
        "WIDTHxHEIGHT\".  A picture that cannot be decoded leaves its cell black,\n"
        "labelled with the wanted time; then, or when libavcodec reported errors, one\n"
        "line on stderr sums up (pictures delivered, asked for, lost, decode errors).\n");
    line.ExitStatus(qetcli::kExitOk, "ok");
    line.ExitStatus(qetcli::kExitNo, "pictures missing or decode errors");
    line.File(&args->file);
    line.Required(line.Text("-o", "SHEET.png", &args->sheetPath, "the PNG to write (required)"));
    line.Value("--columns", "C", &args->columns, qetcli::WholeNumber(1, 100),
               "pictures per row, {range} (default {default})");
    line.Value("--width", "W", &args->width, qetcli::WholeNumber(48, 4096, "pixels"),
               "width of each picture in pixels, {range} (default {default})");
    line.Value("--every", "S", &args->everySeconds, qetcli::Seconds(0.001),
               "one picture every S seconds instead of one per entry");
    line.Flag("--json", &args->json,
              "print {\"file\", \"output\", \"pictures\", \"missing\", \"columns\", \"width\", \"height\"} "
              "instead of the line below");
    qetm2v::DeclareJobsOption(line, &args->jobs);
    // Includes the tuning options, from which Open works out the threads per job.
    qetm2v::DeclareOpeningOptions(line, &args->opening);
}

const qetcli::CommandRegistrar registrar(qetcli::MakeCommand(
    "thumbs", "write a contact sheet (PNG) of FILE's pictures, labelled with their times", Declare, Run));

}  // namespace
