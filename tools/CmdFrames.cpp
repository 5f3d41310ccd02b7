// qetm2v frames FILE [--start MS | --start-frame N] [--count K | --end MS] [--seek-mode 0|1|2]
//                    [--compressed] [--format md5|json|raw|y4m|png] [--json]
//                    [--md5] [-o OUT|-] [--square-pixels] [--jobs N] [--progress]
// Delivers frames through ReadVideo and prints one digest line or JSON object
// per frame, or writes the frames' bytes, a YUV4MPEG2 stream or one PNG per
// frame.  When pictures were lost, the decoder found damage or the stream has
// no random-access entry, one summary line goes to stderr and the exit status
// is 1.  In stages: the plan (the arguments checked), the output opened, the
// reader opened and placed, the frames written by the format's writer
// (tools/FrameWriters.h), the delivery judged.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include "hostkit/ContainerFacts.h"
#include "hostkit/ReaderParams.h"
#include "hostkit/StreamFactsRead.h"
#include "hostkit/VideoFormatFacts.h"
#include "tools/Cli.h"
#include "tools/CodedPictureCount.h"
#include "tools/CommandLine.h"
#include "tools/DeliveryTally.h"
#include "tools/FrameFeed.h"
#include "tools/FrameWriters.h"
#include "tools/JobsOption.h"
#include "tools/OpenCommandReader.h"
#include "tools/PictureNumbers.h"
#include "tools/PictureOutput.h"
#include "tools/PngSequence.h"
#include "tools/ProgressBar.h"
#include "tools/PulldownOption.h"
#include "tools/WorkProgress.h"

namespace {

// "the container had 3 continuity errors, 1 packet dropped"; "" without damage.
std::string ContainerDamageText(const QETHostKit::ContainerFacts& c) {
    std::string text;
    const auto add = [&text](const std::optional<long long>& n, const char* one, const char* many) {
        if (!n || *n <= 0) return;
        text += (text.empty() ? "the container had " : ", ") + std::to_string(*n) + " " + (*n == 1 ? one : many);
    };
    add(c.continuityErrors, "continuity error", "continuity errors");
    add(c.syncLosses, "loss of sync", "losses of sync");
    add(c.droppedPackets, "packet dropped", "packets dropped");
    return text;
}

struct FramesArgs {
    std::string file;
    std::optional<double> start;
    std::optional<std::int64_t> startFrame;
    std::optional<std::int64_t> count;
    std::optional<double> end;
    std::string seekMode = "0";
    bool compressed = false;
    std::optional<std::string> format;
    bool json = false;
    bool md5 = false;
    std::optional<std::string> out;
    bool squarePixels = false;
    int jobs = 1;
    qetm2v::OpeningArgs opening;
};

// What the arguments ask the run for, checked against each other.
struct FramesPlan {
    const qetm2v::FrameFormat* format = nullptr;
    qetm2v::FrameWriterOptions writing;
    double end = std::numeric_limits<double>::infinity();
    double count = -1.0;  // -1: no --count
    long seekMode = 0;
    std::size_t jobs = 1;
    long threadsPerJob = -1;
};

int MakePlan(const FramesArgs& args, FramesPlan* plan) {
    std::string name = args.format.value_or(qetm2v::FrameFormats().front().name);
    if (args.json) {
        if (args.format && name != "json") return qetcli::UsageError("give --json or --format " + name + ", not both");
        name = "json";
    }
    const qetm2v::FrameFormat* format = qetm2v::FindFrameFormat(name);
    if (args.md5 && !format->json) return qetcli::UsageError("--md5 goes with --json (the md5 format has it anyway)");
    if (format->decodedOnly && args.compressed)
        return qetcli::UsageError("--format " + name + " needs decoded frames, not --compressed");
    if (format->output == qetm2v::FrameOutputKind::kFiles && (!args.out || !qetm2v::ExpandPattern(*args.out, 1)))
        return qetcli::UsageError("--format " + name + " needs -o PATTERN with one frame number, e.g. out_%05d.png");
    if (args.squarePixels && !format->squarePixels) return qetcli::UsageError("--square-pixels goes with --format png");
    plan->format = format;
    plan->writing = {args.compressed, args.md5, args.squarePixels};
    plan->end = args.end.value_or(plan->end);
    plan->count = args.count ? static_cast<double>(*args.count) : -1.0;
    plan->seekMode = std::stol(args.seekMode);
    plan->jobs = qetm2v::JobCount(args.jobs);
    plan->threadsPerJob = qetm2v::ThreadsPerJob(args.opening.tuning, plan->jobs);
    return qetcli::kExitOk;
}

// Where the format's writer writes, opened before the reader: a path that
// cannot be written fails before the scan.
struct FramesOutput {
    qetm2v::PictureOutput pictures;
    std::ofstream file;
    qetm2v::FrameOutputs view;
    bool toStdout = false;  // lines or pictures on standard output
};

int OpenOutput(const FramesArgs& args, const FramesPlan& plan, FramesOutput* output) {
    qetm2v::FrameOutputs& view = output->view;
    view.name = args.out.value_or("");
    switch (plan.format->output) {
        case qetm2v::FrameOutputKind::kPictures: {
            std::string why;
            const std::string target = args.out.value_or("-");
            if (!output->pictures.Open(target, &why))
                return qetcli::UsageError(target + ": cannot write the output (" + why + ")");
            view.pictures = &output->pictures;
            output->toStdout = target == "-";
            break;
        }
        case qetm2v::FrameOutputKind::kLines:
            output->toStdout = !args.out || *args.out == "-";
            if (!output->toStdout) {
                output->file.open(*args.out, std::ios::binary | std::ios::trunc);
                if (!output->file) {
                    const std::string why = std::strerror(errno);
                    return qetcli::UsageError(*args.out + ": cannot write the output (" + why + ")");
                }
            }
            view.lines = output->toStdout ? &std::cout : &output->file;
            break;
        case qetm2v::FrameOutputKind::kFiles:
            view.pattern = *args.out;
            break;
    }
    return qetcli::kExitOk;
}

// The reader, opened and placed at the first frame asked for, and what the
// writers and the judgement need of the stream.
struct OpenedStream {
    ComPtr<Im2vFile3> reader;
    ComPtr<IUnknown> videoFormat;
    qetm2v::FrameStream stream;
    double periodMs = 0;
    double durationMs = 0;
    bool seeked = false;
    double start = 0;      // where the run was placed
    double firstTime = 0;  // the reader's time there
};

int OpenStream(const FramesArgs& args, const FramesPlan& plan, OpenedStream* opened) {
    const std::string& file = args.file;
    ComPtr<Im2vFile3>& reader = opened->reader;
    const auto setUp = [&](Im2vFile3* r) {
        r->put_SeekMode(static_cast<LONG>(plan.seekMode));
        r->put_CompressedVideo(args.compressed ? VARIANT_TRUE : VARIANT_FALSE);
        if (plan.threadsPerJob >= 0)
            QETHostKit::SetIntegerParam(r, qetparam::kDecoderThreads.Wide(), plan.threadsPerJob);
    };
    if (int code = qetm2v::OpenCommandReader(args.opening, file, &reader, setUp); code != qetcli::kExitOk) return code;
    ComPtr<IQETm2vPictureAccess> access;
    reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void());
    qetm2v::FrameNumbers numbers;
    if (HRESULT hr = qetm2v::ReadFrameNumbers(reader.get(), &numbers); FAILED(hr))
        return qetcli::ReportFailure(hr, file + ": reading the index");
    opened->seeked = args.start || args.startFrame;
    opened->start = args.start.value_or(0.0);
    if (args.startFrame) {
        const std::string frame = std::to_string(*args.startFrame);
        if (numbers.frameCount < 0)
            return qetcli::UsageError(file +
                                      ": the index holds no frame numbers (restored from a document "
                                      "without them?); use --start MS");
        if (*args.startFrame >= numbers.frameCount)
            return qetcli::UsageError(file + ": there is no frame " + frame + " (frames 0 to " +
                                      std::to_string(numbers.frameCount - 1) + ")");
        if (HRESULT hr = access->SeekPicture(static_cast<LONGLONG>(*args.startFrame)); hr != S_OK)
            return qetcli::ReportFailure(FAILED(hr) ? hr : E_FAIL, file + ": seeking to frame " + frame);
        reader->get_videoCurrentTime(&opened->start);
    } else if (opened->seeked) {
        if (const HRESULT hr = reader->Seek(opened->start); FAILED(hr)) return qetcli::ReportFailure(hr, file);
    }

    reader->get_videoFormat(opened->videoFormat.put());
    qetm2v::FrameStream& stream = opened->stream;
    stream.file = file;
    stream.videoFormat = opened->videoFormat.get();
    stream.facts = QETHostKit::ReadVideoFormat(opened->videoFormat.get());
    opened->periodMs = stream.facts ? stream.facts->FramePeriodMs() : 0.0;
    for (const auto& e : numbers.entries) {
        stream.entryTimes.push_back(e.timeMs);
        if (e.number >= 0) stream.entryNumbers.push_back(e.number);
    }
    std::sort(stream.entryTimes.begin(), stream.entryTimes.end());
    std::sort(stream.entryNumbers.begin(), stream.entryNumbers.end());
    stream.honour = qetm2v::ReaderPulldown(reader.get()) == "honour";
    DOUBLE durationMs = 0;
    reader->get_videoDuration(&durationMs);
    opened->durationMs = durationMs;
    reader->get_videoCurrentTime(&opened->firstTime);
    return qetcli::kExitOk;
}

// How the delivery went, for the judgement.
struct Delivery {
    bool reachedCount = false;
    double codedDelivered = 0;  // compressed runs: frames' worth of the pictures delivered
    std::optional<QETHostKit::ContainerFacts> containerFacts;
    std::optional<QETHostKit::StreamFactsRead> streamFacts;
};

// The frames from where the reader stands through the writer, until the end
// asked for; then the reader closed.
int WriteFrames(const FramesArgs& args, const FramesPlan& plan, OpenedStream& opened, const FramesOutput& output,
                qetm2v::DeliveryTally* tally, Delivery* delivery) {
    const std::string& file = args.file;
    Im2vFile3* reader = opened.reader.get();
    const std::unique_ptr<qetm2v::FrameWriter> writer = plan.format->make(output.view, opened.stream, plan.writing);
    const auto limit =
        plan.count < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(plan.count);
    const auto& facts = opened.stream.facts;
    const std::int64_t pictureBytes = facts ? 2 * static_cast<std::int64_t>(facts->width) * facts->height : 0;
    qetm2v::FrameFeed feed(reader, file, qetm2v::AskedPulldown(args.opening.pulldown), plan.jobs, limit, plan.end,
                           pictureBytes, [&writer](ComPtr<IUnknown>* video) { return writer->Prepare(video); });
    // The share done: of --count, or of the time to the end asked for.
    qetm2v::ProgressBar bar("frames",
                            qetm2v::WorkProgressWanted(args.opening.progress, plan.format->json, output.toStdout));
    const double progressSpan = std::min(plan.end, opened.durationMs) - opened.firstTime;
    for (std::uint64_t n = 0;; ++n) {
        if (n >= limit) {
            delivery->reachedCount = true;
            break;
        }
        QETHostKit::PartPicture fed;
        if (!feed.Next(&fed)) break;
        const double byCount = plan.count > 0 ? static_cast<double>(n) / plan.count : 0.0;
        const double byTime = progressSpan > 0 ? (fed.timeMs - opened.firstTime) / progressSpan : 0.0;
        bar.UpdatePictures(std::max(byCount, byTime), static_cast<long long>(n));
        const qetm2v::WrittenFrame written = writer->Write(fed);
        if (!written.error.empty()) return qetcli::UsageError(written.error);
        tally->Picture(fed.timeMs, written.durationMs);
        delivery->codedDelivered += written.codedPictures;
    }
    bar.UpdatePictures(1.0, static_cast<long long>(tally->Delivered()));
    bar.Clear();
    // Any part readers still open close before the first reader is asked again.
    feed.Finish();
    if (!feed.Failure().empty()) {
        // A reader that failed (the file changed since it was opened) ends the run.
        std::cerr << "qetm2v: " << file << ": " << feed.Failure() << std::endl;
        return qetcli::kExitError;
    }
    const bool finished = writer->Finish();
    // (A container's bytes are not the stream's: the second reader counts there.)
    delivery->containerFacts = QETHostKit::ReadContainerFacts(reader);
    // The coded pictures of the whole stream, as the index's scan counted
    // them; none for an index restored from an older document.
    delivery->streamFacts = QETHostKit::ReadStreamFacts(reader);
    tally->TakeDamage(reader);
    tally->AddDamage(feed.PartDamage());
    reader->CloseFile();
    if (!finished)
        return qetcli::UsageError((output.view.name.empty() ? std::string() : output.view.name + ": ") +
                                  "writing the output failed");
    return qetcli::kExitOk;
}

// The exit status of the delivery: 0 whole, else 1 with the line that sums
// up what was lost or damaged.
int Judge(const FramesArgs& args, const FramesPlan& plan, const OpenedStream& opened,
          const qetm2v::DeliveryTally& tally, const Delivery& delivery) {
    const std::string& file = args.file;
    const double end = plan.end, durationMs = opened.durationMs, firstTime = opened.firstTime;
    const double start = opened.start;
    const std::vector<double>& entryTimes = opened.stream.entryTimes;
    const bool reachedCount = delivery.reachedCount, seeked = opened.seeked, compressed = args.compressed;
    const double codedDelivered = delivery.codedDelivered;
    const std::optional<QETHostKit::ContainerFacts>& containerFacts = delivery.containerFacts;
    const std::optional<QETHostKit::StreamFactsRead>& streamFacts = delivery.streamFacts;
    const double modeValue = static_cast<double>(plan.seekMode);

    // Pictures lost: gaps between delivered ones, nothing delivered from a
    // stream with time in it, or a delivery that stopped before the last
    // random-access entry it was to reach.  (The duration may reach past the
    // last picture, so the end itself proves nothing; and decoders drop the
    // leading pictures of an open GOP, so for decoded frames the count of
    // coded pictures is shown, not judged.)
    long lost = tally.GapPictures();
    const double wantedEnd = std::min(end, static_cast<double>(durationMs));
    const double lastEntry = entryTimes.empty() ? 0.0 : entryTimes.back();
    if (!reachedCount) {
        if (tally.LastEnd() + tally.Tolerance() < std::min(wantedEnd, lastEntry))
            lost = std::max(lost, tally.PicturesIn(wantedEnd - tally.LastEnd()));
        if (tally.Delivered() == 0 && wantedEnd > firstTime + tally.Tolerance())
            lost = std::max(lost, tally.PicturesIn(wantedEnd - firstTime));
    }
    // What the stream holds there: the picture start codes the scan counted
    // for a run over all of it, else what a second reader delivers compressed.
    // A compressed run over the whole file must deliver every coded picture.
    const bool whole = !seeked && !args.end && !args.count;
    const double coded = whole && streamFacts ? streamFacts->CodedPictures() : -1.0;
    if (whole && compressed && coded >= 0) lost = std::max(lost, std::lround(coded - codedDelivered));
    // What the container's scan met: packets lost or cut are damage too.
    const std::string containerDamage = containerFacts ? ContainerDamageText(*containerFacts) : std::string();
    if (!containerDamage.empty()) std::cerr << "qetm2v: " << file << ": " << containerDamage << std::endl;
    if (tally.Whole(lost)) return containerDamage.empty() ? qetcli::kExitOk : qetcli::kExitNo;
    double seen = coded;
    if (!whole) {
        const std::optional<double> seekTo = seeked ? std::optional<double>(start) : std::nullopt;
        const double to = reachedCount ? tally.LastEnd() - tally.Tolerance() : end;
        seen = qetm2v::CountCodedPictures(args.opening, file, seekTo, static_cast<long>(modeValue), to);
    }
    std::cerr << tally.SummaryLine(file, seen, lost) << std::endl;
    return qetcli::kExitNo;
}

int Run(const FramesArgs& args) {
    FramesPlan plan;
    if (int code = MakePlan(args, &plan); code != qetcli::kExitOk) return code;
    FramesOutput output;
    if (int code = OpenOutput(args, plan, &output); code != qetcli::kExitOk) return code;
    OpenedStream opened;
    if (int code = OpenStream(args, plan, &opened); code != qetcli::kExitOk) return code;
    qetm2v::DeliveryTally tally(opened.periodMs, opened.firstTime);
    Delivery delivery;
    if (int code = WriteFrames(args, plan, opened, output, &tally, &delivery); code != qetcli::kExitOk) return code;
    return Judge(args, plan, opened, tally, delivery);
}

void Declare(qetcli::CommandLine& line, FramesArgs* args) {
    line.Describe(
        "Opens FILE, seeks to --start (when given) with the seek mode or to frame\n"
        "--start-frame, and reads frames until the end of the stream, K frames, or the\n"
        "first frame at or after --end.\n");
    line.Note(
        "While it reads, a line on stderr shows the pictures done, their rate and the\n"
        "time left (frames [####......]  40%  1200 pictures  250.0/s  0:07 left): on a\n"
        "terminal, not with --json or with lines going to a terminal on stdout, and\n"
        "always with --progress.\n\n"
        "When pictures were lost (the decoder never gave them out, the file ended\n"
        "before the pictures the index counted, gaps between the delivered frames'\n"
        "times), the decoder found damage (pictures it concealed or marked, data it\n"
        "refused: its own verdict, not its log), or FILE has no random-access entry\n"
        "(its pictures are then read from its first byte, and none by time or number),\n"
        "one line on stderr sums up (coded pictures: the picture start codes of FILE's\n"
        "video as the opening's scan counted them, a field counting a half, left out\n"
        "for an index restored from an older document; for a part of FILE, the\n"
        "compressed frames the reader delivers there):\n"
        "  qetm2v: FILE: 34 pictures delivered, 100 coded pictures seen, about 66 lost,\n"
        "  12 damaged, 3 rejected by the decoder\n");
    line.ExitStatus(qetcli::kExitOk, "ok");
    line.ExitStatus(qetcli::kExitNo, "partly delivered (see above)");
    line.File(&args->file);
    // (One after the other: the help lists them in this order.)
    const qetcli::OptionRef start = line.Value("--start", "MS", &args->start, qetcli::Milliseconds(),
                                               "seek there first (0 exact, 1 entry before, 2 entry at or after)");
    line.Exclusive(start,
                   line.Value("--start-frame", "N", &args->startFrame, qetcli::Count("a frame number (0 is the first)"),
                              "begin with frame N, the N-th frame reading from the start delivers (0 is the "
                              "first), at its own start"));
    const qetcli::OptionRef count =
        line.Value("--count", "K", &args->count, qetcli::Count("a whole number"), "deliver at most K frames");
    line.Exclusive(count, line.Value("--end", "MS", &args->end, qetcli::Milliseconds(),
                                     "stop before the first frame whose time is MS or later"));
    line.Value("--seek-mode", "M", &args->seekMode, qetcli::OneOf({"0", "1", "2"}),
               "the reader's SeekMode, {range}; {default} by default");
    line.Flag("--compressed", &args->compressed, "deliver compressed frames (one per coded picture)");
    std::vector<std::string> names;
    std::string formatHelp;
    for (const qetm2v::FrameFormat& format : qetm2v::FrameFormats()) {
        names.push_back(format.name);
        formatHelp += std::string(format.name) + "\t" + format.help + "\n";
    }
    formatHelp +=
        "With --pulldown honour, raw and y4m write the video as a display shows it: the fields each picture "
        "displays, paired into frames at the sequence's rate (3:2 soft telecine: five frames for four pictures, two "
        "of them woven of two pictures' fields, as ffmpeg -vf repeatfields makes them), so the output lasts the "
        "timeline; --count still counts the reader's frames, and png writes one file per picture";
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : "|") + name;
    line.Value("--format", list, &args->format, qetcli::OneOf(names), formatHelp);
    line.Flag("--json", &args->json, "the json format (same as --format json)");
    line.Flag("--md5", &args->md5, "with --json: add \"md5\"");
    line.Text("-o", "OUT", &args->out, "write to OUT instead of standard output (- is standard output)");
    line.Flag("--square-pixels", &args->squarePixels, "with png: stretch to the display aspect with square pixels");
    qetm2v::DeclareJobsOption(line, &args->jobs);
    qetm2v::DeclareOpeningOptions(line, &args->opening);
}

const qetcli::CommandRegistrar registrar(qetcli::MakeCommand(
    "frames", "deliver FILE's frames and print their MD5 digests or JSON (or write their bytes)", Declare, Run));

}  // namespace
