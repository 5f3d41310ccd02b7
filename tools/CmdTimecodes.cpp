// qetm2v timecodes FILE [-o OUT|-] [--json]: timecode format v2, the start of
// every frame sequential reading delivers, in ms, one per line, found from
// the index and the pictures' headers without decoding them.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "hostkit/PictureTimesRead.h"
#include "hostkit/StreamFactsRead.h"
#include "hostkit/VideoFormatFacts.h"
#include "tools/Cli.h"
#include "tools/CommandLine.h"
#include "tools/DeliveryTally.h"
#include "tools/OpenCommandReader.h"
#include "tools/PictureNumbers.h"
#include "tools/ProgressBar.h"
#include "tools/WorkProgress.h"

namespace {

// What the command line fills and Run reads. Declare hands CommandLine pointers to these fields,
// so the struct has to stay in place until parsing is done.
struct TimecodesArgs {
    std::string file;
    // Unset and "-" both mean standard output; Run folds the two cases into its toFile.
    std::optional<std::string> out;
    bool json = false;
    qetm2v::OpeningArgs opening;
};

// Times all pictures first, then opens the output, writes the lines while feeding the tally, and
// lets the tally decide between kExitOk and kExitNo. Failures return early with the code of the
// helper that reported them.
int Run(const TimecodesArgs& args) {
    const std::string& file = args.file;
    const bool json = args.json;
    const bool toFile = args.out && *args.out != "-";
    // JSON and timecodes would otherwise mix on standard output. Past this check json implies a
    // real path in args.out, which the PrintJson call relies on when it dereferences it.
    if (json && !toFile) return qetcli::UsageError("--json needs -o OUT (the timecodes go there)");

    ComPtr<Im2vFile3> reader;
    if (int code = qetm2v::OpenCommandReader(args.opening, file, &reader); code != qetcli::kExitOk) return code;
    DOUBLE durationMs = 0, firstTime = 0;
    reader->get_videoDuration(&durationMs);
    // Read before any picture is timed, so this is the timeline position of the first one.
    // Progress, gaps and the empty-stream check all measure from here and not from zero.
    reader->get_videoCurrentTime(&firstTime);
    // Parallel vectors: durations[i] belongs to the picture starting at starts[i].
    std::vector<double> starts, durations;
    {
        qetm2v::ProgressBar bar("timecodes", qetm2v::WorkProgressWanted(args.opening.progress, json, !toFile));
        const double span = durationMs - firstTime;
        const auto progress = [&](const std::vector<double>& s, const std::vector<double>& d) {
            // The end of the last timed picture as a share of the span. With firstTime 0, a
            // duration of 1000 ms and a last picture at 480 lasting 40, that is 520 / 1000 = 0.52.
            // The span test avoids dividing by zero, and min caps a last picture that runs past
            // the stated duration.
            if (span > 0 && !s.empty())
                bar.UpdatePictures(std::min(1.0, (s.back() + d.back() - firstTime) / span),
                                   static_cast<long long>(s.size()));
        };
        if (const HRESULT hr = QETHostKit::ReadAllPictureTimes(reader.get(), &starts, &durations, progress); FAILED(hr))
            return qetcli::ReportFailure(hr, file + ": timing the pictures");
        // The last callback may stop short of the full span, so the finished state is set
        // explicitly with the final count.
        bar.UpdatePictures(1.0, static_cast<long long>(starts.size()));
        bar.Clear();
    }

    // Opened only now: a file that does not open leaves no output behind.
    std::ofstream outFile;
    if (toFile) {
        outFile.open(*args.out, std::ios::binary | std::ios::trunc);
        if (!outFile) {
            const std::string why = std::strerror(errno);
            return qetcli::UsageError(*args.out + ": cannot write the output (" + why + ")");
        }
    }
    std::ostream& out = toFile ? static_cast<std::ostream&>(outFile) : std::cout;

    ComPtr<IUnknown> videoFormat;
    reader->get_videoFormat(videoFormat.put());
    const auto format = QETHostKit::ReadVideoFormat(videoFormat.get());
    // The tally needs the frame period to turn gaps into pictures; a format that cannot be read
    // gives 0.0.
    qetm2v::DeliveryTally tally(format ? format->FramePeriodMs() : 0.0, firstTime);
    const std::optional<QETHostKit::StreamFactsRead> facts = QETHostKit::ReadStreamFacts(reader.get());
    // Nothing was decoded: of the reader's tally only a stream without
    // entries can show.
    tally.TakeDamage(reader.get());
    // Everything needed from the reader has been taken by now: the starts, the durations, the
    // format, the facts and its tally. What follows works on those copies.
    reader->CloseFile();

    out << "# timecode format v2\n";
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Pictures go to the tally in the order they are written, so GapPictures below covers
        // exactly the lines of the output.
        tally.Picture(starts[i], durations[i]);
        out << qetm2v::MsText(starts[i]) << '\n';
    }
    // Buffered text may fail only when it reaches the disk. Flushing first makes the stream state
    // tested next cover the whole output, and the JSON line is printed only after that test
    // passes.
    out.flush();
    if (!out)
        return qetcli::UsageError(toFile ? *args.out + ": writing the output failed"
                                         : std::string("writing the output failed"));
    if (json) qetcli::PrintJson({{"file", file}, {"output", *args.out}, {"frame_count", starts.size()}});

    // Lost pictures: gaps on the timeline, or nothing timed of a stream with
    // time in it.  Nothing is decoded, so damage inside pictures is not seen.
    long lost = tally.GapPictures();
    // With no picture delivered there are no two times to find a gap between, so the whole stretch
    // from firstTime to the end counts as lost. The tolerance keeps a tiny remainder from counting
    // as a loss.
    if (tally.Delivered() == 0 && durationMs > firstTime + tally.Tolerance())
        lost = std::max(lost, tally.PicturesIn(durationMs - firstTime));
    if (tally.Whole(lost)) return qetcli::kExitOk;
    // The -1.0 stands for a coded picture count that is not known because the stream facts could
    // not be read.
    std::cerr << tally.SummaryLine(file, facts ? facts->CodedPictures() : -1.0, lost) << std::endl;
    return qetcli::kExitNo;
}

void Declare(qetcli::CommandLine& line, TimecodesArgs* args) {
    line.Describe(
        "Writes a timecode file of format v2 for FILE, as mkvmerge --timestamps and\n"
        "ffms2 take it: the line\n"
        "  # timecode format v2\n"
        "then one line per frame with the time where that frame starts on the reader's\n"
        "timeline, in ms (at most three decimals), frame 0 first.  Line k + 1 belongs\n"
        "to the frame frames --start-frame k delivers.  The times are the ones\n"
        "sequential reading gives, found from the index and the pictures' headers\n"
        "without decoding them: the file is read once after the opening's scan.\n");
    line.Note(
        "While it times the pictures, a line on stderr shows the pictures done, their\n"
        "rate and the time left: on a terminal, not with --json or with the timecodes\n"
        "going to a terminal on stdout, and always with --progress.\n"
        "When the times leave gaps (pictures lost) or FILE has no random-access entry,\n"
        "one line on stderr sums up as for frames, and the exit status is 1.  Pictures\n"
        "are not decoded: damage inside them is for frames to find.\n");
    line.ExitStatus(qetcli::kExitOk, "ok");
    line.ExitStatus(qetcli::kExitNo, "pictures lost");
    line.File(&args->file);
    line.Text("-o", "OUT", &args->out, "write to OUT instead of standard output (- is standard output)");
    line.Flag("--json", &args->json, "with -o OUT: print {\"file\", \"output\", \"frame_count\"}");
    qetm2v::DeclareOpeningOptions(line, &args->opening, qetm2v::OpeningOptions::kWithoutTuning);
}

// A namespace-scope object, so its constructor registers the command during static initialization,
// with no call needed from here.
const qetcli::CommandRegistrar registrar(
    qetcli::MakeCommand("timecodes", "write FILE's frame start times as a timecode format v2 file", Declare, Run));

}  // namespace
