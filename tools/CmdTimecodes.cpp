// qetm2v timecodes FILE [-o OUT|-] [--json]: timecode format v2, the start of
// every frame sequential reading delivers, in ms, one per line.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "hostkit/PictureScan.h"
#include "hostkit/VideoFormatFacts.h"
#include "tools/Cli.h"
#include "tools/CommandLine.h"
#include "tools/DeliveryTally.h"
#include "tools/OpenCommandReader.h"
#include "tools/PictureNumbers.h"
#include "tools/ProgressBar.h"
#include "tools/WorkProgress.h"

namespace {

struct TimecodesArgs {
    std::string file;
    std::optional<std::string> out;
    bool json = false;
    qetm2v::OpeningArgs opening;
};

int Run(const TimecodesArgs& args) {
    const std::string& file = args.file;
    const bool json = args.json;
    const bool toFile = args.out && *args.out != "-";
    if (json && !toFile) return qetcli::UsageError("--json needs -o OUT (the timecodes go there)");

    ComPtr<Im2vFile3> reader;
    if (int code = qetm2v::OpenCommandReader(args.opening, file, &reader); code != qetcli::kExitOk) return code;
    ComPtr<IQETm2vPictureAccess> access;
    HRESULT hr = reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void());
    if (FAILED(hr) || !access)
        return qetcli::ReportFailure(FAILED(hr) ? hr : E_NOINTERFACE, file + ": no picture access");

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
    const auto facts = QETHostKit::ReadVideoFormat(videoFormat.get());
    DOUBLE durationMs = 0, firstTime = 0;
    reader->get_videoDuration(&durationMs);
    reader->get_videoCurrentTime(&firstTime);
    qetm2v::DeliveryTally tally(facts ? facts->FramePeriodMs() : 0.0, firstTime);

    out << "# timecode format v2\n";
    long frames = 0;
    qetm2v::ProgressBar bar("timecodes", qetm2v::WorkProgressWanted(args.opening.progress, json, !toFile));
    const double span = durationMs - firstTime;
    for (;;) {
        LONGLONG number = -1;
        DOUBLE start = 0;
        if (const HRESULT hr = access->GetNextPicture(&number, &start); hr != S_OK) {
            if (FAILED(hr)) return qetcli::ReportFailure(hr, file);
            break;
        }
        DOUBLE time = 0;
        reader->get_videoCurrentTime(&time);
        ComPtr<IUnknown> video;
        if (const HRESULT hr = reader->ReadVideo(video.put()); FAILED(hr)) return qetcli::ReportFailure(hr, file);
        if (!video) break;
        ComPtr<IUncompressedVideoFrame> picture;
        DOUBLE duration = 0;
        if (SUCCEEDED(video->QueryInterface(IID_IUncompressedVideoFrame, picture.put_void())) && picture)
            picture->GetDuration(&duration);
        tally.Picture(time, duration);
        out << qetm2v::MsText(start) << '\n';
        ++frames;
        if (span > 0) bar.UpdatePictures(std::min(1.0, (time + duration - firstTime) / span), frames);
    }
    bar.UpdatePictures(1.0, frames);
    bar.Clear();
    out.flush();
    tally.TakeDamage(reader.get());
    reader->CloseFile();
    if (!out)
        return qetcli::UsageError(toFile ? *args.out + ": writing the output failed"
                                         : std::string("writing the output failed"));
    if (json) qetcli::PrintJson({{"file", file}, {"output", *args.out}, {"frame_count", frames}});

    // Lost pictures: as frames judges a whole run.
    long lost = tally.GapPictures();
    if (tally.Delivered() == 0 && durationMs > firstTime + tally.Tolerance())
        lost = std::max(lost, tally.PicturesIn(durationMs - firstTime));
    if (tally.Whole(lost)) return qetcli::kExitOk;
    std::cerr << tally.SummaryLine(file, QETHostKit::ScanCodedPictures(file), lost) << std::endl;
    return qetcli::kExitNo;
}

void Declare(qetcli::CommandLine& line, TimecodesArgs* args) {
    line.Describe(
        "Reads FILE's frames from the start and writes a timecode file of format v2,\n"
        "as mkvmerge --timestamps and ffms2 take it: the line\n"
        "  # timecode format v2\n"
        "then one line per frame with the time where that frame starts on the reader's\n"
        "timeline, in ms (at most three decimals), frame 0 first.  Line k + 1 belongs\n"
        "to the frame frames --start-frame k delivers.\n");
    line.Note(
        "While it reads, a line on stderr shows the pictures done, their rate and the\n"
        "time left: on a terminal, not with --json or with the timecodes going to a\n"
        "terminal on stdout, and always with --progress.\n"
        "When pictures were lost or libavcodec reported errors, one line on stderr sums\n"
        "up as for frames, and the exit status is 1.\n");
    line.ExitStatus(qetcli::kExitOk, "ok");
    line.ExitStatus(qetcli::kExitNo, "partly delivered");
    line.File(&args->file);
    line.Text("-o", "OUT", &args->out, "write to OUT instead of standard output (- is standard output)");
    line.Flag("--json", &args->json, "with -o OUT: print {\"file\", \"output\", \"frame_count\"}");
    qetm2v::DeclareOpeningOptions(line, &args->opening, qetm2v::OpeningOptions::kWithoutTuning);
}

const qetcli::CommandRegistrar registrar(
    qetcli::MakeCommand("timecodes", "write FILE's frame start times as a timecode format v2 file", Declare, Run));

}  // namespace
