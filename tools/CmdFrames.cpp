// qetm2v frames FILE [--start MS | --start-frame N] [--count K | --end MS] [--seek-mode 0|1|2]
//                    [--compressed] [--format md5|json|raw|y4m|png] [--json]
//                    [--md5] [-o OUT|-] [--square-pixels] [--jobs N] [--progress]
// Delivers frames through ReadVideo and prints one digest line or JSON object
// per frame, or writes the frames' bytes, a YUV4MPEG2 stream or one PNG per
// frame.  When pictures were lost, the decoder found damage or the stream has
// no random-access entry, one summary line goes to stderr and the exit status
// is 1.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include "hostkit/ContainerFacts.h"
#include "hostkit/PictureCoding.h"
#include "hostkit/PictureScan.h"
#include "hostkit/ReaderParams.h"
#include "hostkit/VideoFormatFacts.h"
#include "tools/Cli.h"
#include "tools/CodedPictureCount.h"
#include "tools/CommandLine.h"
#include "tools/DecodedPicture.h"
#include "tools/DeliveryTally.h"
#include "tools/FieldWeaver.h"
#include "tools/FrameFeed.h"
#include "tools/HeadersBefore.h"
#include "tools/JobsOption.h"
#include "tools/OpenCommandReader.h"
#include "tools/PictureNumbers.h"
#include "tools/PictureOutput.h"
#include "tools/PngSequence.h"
#include "tools/ProgressBar.h"
#include "tools/PulldownOption.h"
#include "tools/WorkProgress.h"
#include "tools/Y4mWriter.h"

namespace {

// The bytes of one frame: digested, or noted plane by plane (with a reference
// that keeps them) for the output to write whole, copying nothing here.
class FrameBytes {
public:
    explicit FrameBytes(bool keep) : keep_(keep), md5_(keep ? nullptr : av_md5_alloc()) {
        if (md5_) av_md5_init(md5_);
    }
    ~FrameBytes() { av_free(md5_); }
    FrameBytes(const FrameBytes&) = delete;
    FrameBytes& operator=(const FrameBytes&) = delete;

    // Each row of width bytes, every stride bytes.
    void Add(const qetm2v::PlaneView& plane) {
        if (keep_) {
            planes_.push_back(plane);
            return;
        }
        for (LONG row = 0; md5_ && row < plane.height; ++row)
            av_md5_update(md5_, plane.data + static_cast<std::ptrdiff_t>(row) * plane.stride,
                          static_cast<std::size_t>(plane.width));
    }
    std::vector<qetm2v::PlaneView> TakePlanes() { return std::move(planes_); }
    std::string Md5() {
        if (!md5_) return {};
        std::uint8_t digest[16];
        av_md5_final(md5_, digest);
        char hex[33];
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        return hex;
    }

private:
    bool keep_;
    AVMD5* md5_;
    std::vector<qetm2v::PlaneView> planes_;
};

// What a delivered frame says about itself.
struct FrameFacts {
    double durationMs = 0;
    LONG pictureType = 0;  // QETPictureType, 0 unknown
    bool compressed = false;
    bool interlaced = false, topFieldFirst = false;  // decoded frames
    QETHostKit::PictureCoding coding;                // compressed frames
    bool entryStart = false;                         // compressed: an intra picture behind a sequence header
};

// A frame read on its reader's thread: its facts, and its planes (held by
// keep) or their md5.
struct FrameOutcome : QETHostKit::PicturePayload {
    bool ok = false;
    FrameFacts facts;
    std::vector<qetm2v::PlaneView> planes;
    ComPtr<IUnknown> keep;
    std::string md5;
};

// Packed planes: each row of a plane's visible width, Y then U then V.
bool ReadPicture(IUnknown* video, FrameBytes* bytes, FrameFacts* facts) {
    ComPtr<IUncompressedVideoFrame> picture;
    if (FAILED(video->QueryInterface(IID_IUncompressedVideoFrame, picture.put_void())) || !picture) return false;
    picture->GetDuration(&facts->durationMs);
    picture->GetPictureType(&facts->pictureType);
    VARIANT_BOOL interlaced = VARIANT_FALSE, tff = VARIANT_FALSE;
    picture->GetInterlaced(&interlaced, &tff);
    facts->interlaced = interlaced != VARIANT_FALSE;
    facts->topFieldFirst = tff != VARIANT_FALSE;
    if (!bytes) return true;
    for (LONG plane = 0; plane < 3; ++plane) {
        qetm2v::PlaneView view;
        if (FAILED(picture->GetPlane(plane, &view.data, &view.stride, &view.width, &view.height)) || !view.data)
            return false;
        bytes->Add(view);
    }
    return true;
}

bool ReadCompressed(IUnknown* video, FrameBytes* bytes, FrameFacts* facts) {
    ComPtr<ICompressedVideoFrame> frame;
    if (FAILED(video->QueryInterface(IID_ICompressedVideoFrame, frame.put_void())) || !frame) return false;
    facts->compressed = true;
    frame->GetDuration(&facts->durationMs);
    frame->GetPictureType(&facts->pictureType);
    const BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(frame->GetData(&data, &length)) || (!data && length > 0)) return false;
    const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    facts->coding = QETHostKit::ReadPictureCoding(data, size);
    facts->entryStart = facts->pictureType == QET_PICTURE_I && qetm2v::ReadHeadersBefore(data, size).sequence;
    if (bytes && length > 0) bytes->Add({data, length, length, 1});
    return true;
}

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

// "OUT: writing the output failed"
std::string OutputFailure(const std::optional<std::string>& out) {
    return out ? *out + ": writing the output failed" : std::string("writing the output failed");
}

bool IsEntryTime(const std::vector<double>& entryTimes, double t, double tolerance) {
    auto it = std::lower_bound(entryTimes.begin(), entryTimes.end(), t - tolerance);
    return it != entryTimes.end() && *it <= t + tolerance;
}

nlohmann::json FrameJson(std::int64_t number, double timeMs, double startMs, const FrameFacts& f, bool key,
                         const std::string& md5, long long pts) {
    nlohmann::json j = {{"number", number >= 0 ? nlohmann::json(number) : nlohmann::json(nullptr)},
                        {"time_ms", timeMs},
                        {"start_ms", startMs},
                        {"duration_ms", f.durationMs},
                        {"key", key},
                        {"pts_90k", pts >= 0 ? nlohmann::json(pts) : nlohmann::json(nullptr)}};
    const char* type = QETHostKit::PictureTypeName(f.pictureType);
    j["picture_type"] = type ? nlohmann::json(type) : nlohmann::json(nullptr);
    if (f.compressed) {
        j["picture_structure"] = QETHostKit::StructureName(f.coding.structure);
        j["top_field_first"] = f.coding.topFieldFirst;
        j["repeat_first_field"] = f.coding.repeatFirstField;
    } else {
        j["interlaced"] = f.interlaced;
        j["top_field_first"] = f.topFieldFirst;
    }
    if (!md5.empty()) j["md5"] = md5;
    return j;
}

// The output formats, for --format and its help.
const char* const kFormats[][2] = {
    {"md5",
     "one line per frame: time_ms duration_ms md5 (default); the md5 is that of the packed Y, U, V planes, as ffmpeg "
     "-f framemd5 prints it, or of the compressed bytes with --compressed"},
    {"json",
     "one JSON object per line per frame (same as --json): {\"number\", \"time_ms\", \"start_ms\", "
     "\"duration_ms\", \"key\", \"pts_90k\", \"picture_type\", \"interlaced\", \"top_field_first\"}; with "
     "--compressed \"picture_structure\", \"top_field_first\", \"repeat_first_field\" instead of \"interlaced\"; "
     "time_ms is the reader's time, start_ms where the frame itself starts (they differ for the first frame after a "
     "seek into it), number the frame's number as --start-frame takes it (null when the index has none), key whether "
     "the frame starts a random-access entry (compressed: its intra picture, first in coding order), pts_90k the "
     "container's time stamp of the picture (null in a bare "
     "stream, or when its packet carried none)"},
    {"raw", "write the packed planes (or compressed bytes) of every frame"},
    {"y4m",
     "write a YUV4MPEG2 stream (size, rate, aspect, interlacing and chroma from the stream's format), e.g. -o - | mpv "
     "-"},
    {"png", "write one RGB PNG per frame to -o PATTERN, e.g. out_%05d.png (numbered from 1)"},
};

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

int Run(const FramesArgs& args) {
    const std::string& file = args.file;
    double start = args.start.value_or(0.0);
    const double end = args.end.value_or(std::numeric_limits<double>::infinity());
    const double countValue = args.count ? static_cast<double>(*args.count) : -1.0;
    const double startFrame = args.startFrame ? static_cast<double>(*args.startFrame) : -1.0;
    const double modeValue = std::stod(args.seekMode);
    std::string format = args.format.value_or("md5");
    if (args.json) {
        if (args.format && format != "json")
            return qetcli::UsageError("give --json or --format " + format + ", not both");
        format = "json";
    }
    const bool json = format == "json";
    const bool wantMd5 = args.md5;
    if (wantMd5 && !json) return qetcli::UsageError("--md5 goes with --json (the md5 format has it anyway)");
    const bool compressed = args.compressed;
    const bool pictures = format == "y4m" || format == "png";
    if (pictures && compressed)
        return qetcli::UsageError("--format " + format + " needs decoded frames, not --compressed");
    if (format == "png" && (!args.out || !qetm2v::ExpandPattern(*args.out, 1)))
        return qetcli::UsageError("--format png needs -o PATTERN with one frame number, e.g. out_%05d.png");
    if (args.squarePixels && format != "png") return qetcli::UsageError("--square-pixels goes with --format png");
    const std::size_t jobs = qetm2v::JobCount(args.jobs);
    const long threadsPerJob = qetm2v::ThreadsPerJob(args.opening.tuning, jobs);

    // Pictures' bytes go out whole from a writer thread; lines through the stream.
    const bool written = format == "raw" || format == "y4m";
    qetm2v::PictureOutput pictureOut;
    if (written) {
        std::string why;
        const std::string target = args.out.value_or("-");
        if (!pictureOut.Open(target, &why))
            return qetcli::UsageError(target + ": cannot write the output (" + why + ")");
    }
    std::ofstream outFile;
    if (!written && args.out && *args.out != "-" && format != "png") {
        outFile.open(*args.out, std::ios::binary | std::ios::trunc);
        if (!outFile) {
            const std::string why = std::strerror(errno);
            return qetcli::UsageError(*args.out + ": cannot write the output (" + why + ")");
        }
    }
    std::ostream& out = outFile.is_open() ? static_cast<std::ostream&>(outFile) : std::cout;

    ComPtr<Im2vFile3> reader;
    const auto setUp = [&](Im2vFile3* r) {
        r->put_SeekMode(static_cast<LONG>(modeValue));
        r->put_CompressedVideo(compressed ? VARIANT_TRUE : VARIANT_FALSE);
        if (threadsPerJob >= 0) QETHostKit::SetIntegerParam(r, qetparam::kDecoderThreads.Wide(), threadsPerJob);
    };
    if (int code = qetm2v::OpenCommandReader(args.opening, file, &reader, setUp); code != qetcli::kExitOk) return code;
    ComPtr<IQETm2vPictureAccess> access;
    reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void());
    qetm2v::FrameNumbers numbers;
    if (HRESULT hr = qetm2v::ReadFrameNumbers(reader.get(), &numbers); FAILED(hr))
        return qetcli::ReportFailure(hr, file + ": reading the index");
    const bool seeked = args.start || args.startFrame;
    if (startFrame >= 0) {
        if (numbers.frameCount < 0)
            return qetcli::UsageError(file +
                                      ": the index holds no frame numbers (restored from a document "
                                      "without them?); use --start MS");
        if (startFrame >= static_cast<double>(numbers.frameCount))
            return qetcli::UsageError(file + ": there is no frame " + std::to_string(*args.startFrame) +
                                      " (frames 0 to " + std::to_string(numbers.frameCount - 1) + ")");
        if (HRESULT hr = access->SeekPicture(static_cast<LONGLONG>(startFrame)); hr != S_OK)
            return qetcli::ReportFailure(FAILED(hr) ? hr : E_FAIL,
                                         file + ": seeking to frame " + std::to_string(*args.startFrame));
        reader->get_videoCurrentTime(&start);
    } else if (seeked) {
        if (const HRESULT hr = reader->Seek(start); FAILED(hr)) return qetcli::ReportFailure(hr, file);
    }

    ComPtr<IUnknown> videoFormat;
    reader->get_videoFormat(videoFormat.put());
    const auto facts = QETHostKit::ReadVideoFormat(videoFormat.get());
    const double periodMs = facts ? facts->FramePeriodMs() : 0.0;
    std::vector<double> entryTimes;
    std::vector<std::int64_t> entryNumbers;
    for (const auto& e : numbers.entries) {
        entryTimes.push_back(e.timeMs);
        if (e.number >= 0) entryNumbers.push_back(e.number);
    }
    std::sort(entryTimes.begin(), entryTimes.end());
    std::sort(entryNumbers.begin(), entryNumbers.end());
    DOUBLE durationMs = 0;
    reader->get_videoDuration(&durationMs);

    qetm2v::Y4mWriter y4m(pictureOut, videoFormat.get());
    // Honour mode plays as displayed: the video formats write the frames a
    // 3:2 display makes of the pictures' fields (PNGs stay one a picture).
    const bool weave =
        !compressed && (format == "y4m" || format == "raw") && qetm2v::ReaderPulldown(reader.get()) == "honour";
    qetm2v::FieldWeaver weaver(periodMs / 2, facts && facts->interlaced);
    std::vector<qetm2v::DisplayFrame> displayFrames;
    const long aspectNum = args.squarePixels && facts ? facts->aspectNum : 0;
    const long aspectDen = args.squarePixels && facts ? facts->aspectDen : 0;
    qetm2v::PngSequenceWriter pngs(format == "png" ? *args.out : std::string(), aspectNum, aspectDen);
    const auto limit =
        countValue < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(countValue);
    double firstTime = 0.0;
    reader->get_videoCurrentTime(&firstTime);
    qetm2v::DeliveryTally tally(periodMs, firstTime);
    const std::int64_t pictureBytes = facts ? 2 * static_cast<std::int64_t>(facts->width) * facts->height : 0;
    // (The picture formats write from the decoded picture itself, below.)
    const bool needBytes = format == "raw" || format == "md5" || wantMd5;
    const auto prepare = [&](ComPtr<IUnknown>* video) -> std::unique_ptr<QETHostKit::PicturePayload> {
        auto outcome = std::make_unique<FrameOutcome>();
        if (pictures || weave) return outcome;
        FrameBytes bytes(format == "raw");
        outcome->ok = compressed ? ReadCompressed(video->get(), needBytes ? &bytes : nullptr, &outcome->facts)
                                 : ReadPicture(video->get(), needBytes ? &bytes : nullptr, &outcome->facts);
        outcome->planes = bytes.TakePlanes();
        if (needBytes) outcome->md5 = bytes.Md5();
        // A raw frame's planes stay the frame's until the output has written them.
        if (!outcome->planes.empty()) outcome->keep = std::move(*video);
        video->reset();
        return outcome;
    };
    qetm2v::FrameFeed feed(reader.get(), file, jobs, limit, end, pictureBytes, prepare);
    // The share done: of --count, or of the time to the end asked for.
    const bool toStdout = format != "png" && !outFile.is_open();
    qetm2v::ProgressBar bar("frames", qetm2v::WorkProgressWanted(args.opening.progress, json, toStdout));
    const double progressSpan = std::min(end, static_cast<double>(durationMs)) - firstTime;
    bool reachedCount = false;
    double codedDelivered = 0;  // compressed runs: frames' worth of the pictures delivered
    for (std::uint64_t n = 0;; ++n) {
        if (n >= limit) {
            reachedCount = true;
            break;
        }
        QETHostKit::PartPicture fed;
        if (!feed.Next(&fed)) break;
        const double byCount = countValue > 0 ? static_cast<double>(n) / countValue : 0.0;
        const double byTime = progressSpan > 0 ? (fed.timeMs - firstTime) / progressSpan : 0.0;
        bar.UpdatePictures(std::max(byCount, byTime), static_cast<long long>(n));
        const double time = fed.timeMs;
        const LONGLONG number = fed.number;
        const DOUBLE pictureStart = fed.pictureStartMs;
        const ComPtr<IUnknown>& video = fed.video;
        if (pictures || weave) {
            qetm2v::DecodedPicture picture;
            std::string error;
            if (!picture.Load(video.get())) return qetcli::UsageError(file + ": a delivered frame could not be read");
            if (weave) {
                displayFrames.clear();
                weaver.Add(picture, &displayFrames);
                for (const qetm2v::DisplayFrame& shown : displayFrames) {
                    if (format == "raw") {
                        if (!pictureOut.Write({}, shown.planes, 3, shown.keep))
                            return qetcli::UsageError(OutputFailure(args.out));
                    } else if (!y4m.Write(picture, shown.planes, shown.keep, &error)) {
                        return qetcli::UsageError(error);
                    }
                }
            } else if (!(format == "y4m" ? y4m.Write(picture, &error) : pngs.Write(picture, &error))) {
                return qetcli::UsageError(error);
            }
            tally.Picture(time, picture.Duration());
            continue;
        }
        FrameOutcome& outcome = static_cast<FrameOutcome&>(*fed.payload);
        const FrameFacts& frame = outcome.facts;
        if (!outcome.ok) return qetcli::UsageError(file + ": a delivered frame could not be read");
        if (!outcome.planes.empty() &&
            !pictureOut.Write({}, outcome.planes.data(), static_cast<int>(outcome.planes.size()),
                              qetm2v::Holding(std::move(outcome.keep))))
            break;
        tally.Picture(time, frame.durationMs);
        if (compressed) codedDelivered += frame.coding.structure == QETHostKit::PictureCoding::kFrame ? 1.0 : 0.5;
        if (format == "md5") {
            char line[128];
            std::snprintf(line, sizeof line, "%.3f %.3f %s\n", time, frame.durationMs, outcome.md5.c_str());
            out << line;
        } else if (json) {
            // Compressed frames come in coding order, where an entry's first
            // frame is its intra picture, not the picture shown first.
            const bool key = compressed ? frame.entryStart
                             : number >= 0 && !entryNumbers.empty()
                                 ? std::binary_search(entryNumbers.begin(), entryNumbers.end(), number)
                                 : IsEntryTime(entryTimes, pictureStart, periodMs > 0 ? periodMs / 4 : 0.5);
            out << FrameJson(number, time, pictureStart, frame, key, wantMd5 ? outcome.md5 : std::string(), fed.pts)
                       .dump()
                << '\n';
        }
    }
    bar.UpdatePictures(1.0, static_cast<long long>(tally.Delivered()));
    bar.Clear();
    // Any part readers still open close before the first reader is asked again.
    feed.Finish();
    if (!feed.Failure().empty()) {
        // A reader that failed (the file changed since it was opened) ends the run.
        std::cerr << "qetm2v: " << file << ": " << feed.Failure() << std::endl;
        return qetcli::kExitError;
    }
    if (weaver.DroppedFields() > 0) {
        const long dropped = weaver.DroppedFields(), repeated = weaver.RepeatedFrames();
        std::cerr << "qetm2v: " << file << ": " << dropped << (dropped == 1 ? " field" : " fields")
                  << " out of turn left out of the displayed frames";
        if (repeated > 0)
            std::cerr << ", " << repeated << (repeated == 1 ? " frame" : " frames") << " repeated for them";
        std::cerr << std::endl;
    }
    out.flush();
    std::string writeFailure;
    const bool pictureOutOk = !written || pictureOut.Finish(&writeFailure);
    // (A container's bytes are not the stream's: the second reader counts there.)
    const std::optional<QETHostKit::ContainerFacts> containerFacts = QETHostKit::ReadContainerFacts(reader.get());
    tally.TakeDamage(reader.get());
    tally.AddDamage(feed.PartDamage());
    reader->CloseFile();
    if (!out || !pictureOutOk) return qetcli::UsageError(OutputFailure(args.out));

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
    // What the stream holds there: the picture start codes in the file's bytes
    // for a run over all of it, else what a second reader delivers compressed.
    // A compressed run over the whole file must deliver every coded picture.
    const bool bare = !containerFacts || !containerFacts->IsContainer();
    const bool whole = !seeked && !args.end && !args.count;
    double coded = -1;
    if (whole && compressed && bare) {
        coded = QETHostKit::ScanCodedPictures(file);
        if (coded >= 0) lost = std::max(lost, std::lround(coded - codedDelivered));
    }
    // What the container's scan met: packets lost or cut are damage too.
    const std::string containerDamage = containerFacts ? ContainerDamageText(*containerFacts) : std::string();
    if (!containerDamage.empty()) std::cerr << "qetm2v: " << file << ": " << containerDamage << std::endl;
    if (tally.Whole(lost)) return containerDamage.empty() ? qetcli::kExitOk : qetcli::kExitNo;
    if (whole && coded < 0 && bare) coded = QETHostKit::ScanCodedPictures(file);
    if (coded < 0) {
        const std::optional<double> seekTo = seeked ? std::optional<double>(start) : std::nullopt;
        const double to = reachedCount ? tally.LastEnd() - tally.Tolerance() : end;
        coded = qetm2v::CountCodedPictures(args.opening, file, seekTo, static_cast<long>(modeValue), to);
    }
    std::cerr << tally.SummaryLine(file, coded, lost) << std::endl;
    return qetcli::kExitNo;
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
        "one line on stderr sums up (coded pictures: the picture start codes in FILE,\n"
        "a field counting a half; for a part of FILE, the compressed frames the reader\n"
        "delivers there):\n"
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
    for (const auto& [name, help] : kFormats) {
        names.push_back(name);
        formatHelp += std::string(name) + "\t" + help + "\n";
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
