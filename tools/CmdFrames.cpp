// qetm2v frames FILE [--start MS] [--count N | --end MS] [--seek-mode 0|1|2]
//                    [--compressed] [--format md5|raw|y4m|png] [-o OUT|-]
//                    [--square-pixels] [--progress]
// Delivers frames through ReadVideo and prints one digest line per frame, or
// writes the frames' bytes, a YUV4MPEG2 stream or one PNG per frame.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include "tools/Cli.h"
#include "tools/DecodedPicture.h"
#include "tools/OpenCommandReader.h"
#include "tools/PngSequence.h"
#include "tools/SettingsOption.h"
#include "tools/TuningOptions.h"
#include "tools/Y4mWriter.h"

namespace {

// Receives the bytes of one frame: MD5 lines or the raw bytes.
class FrameSink {
public:
    FrameSink(bool raw, std::ostream& out) : raw_(raw), out_(out), md5_(av_md5_alloc()) {}
    ~FrameSink() { av_free(md5_); }
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    void Begin() {
        if (!raw_) av_md5_init(md5_);
    }
    void Add(const BYTE* data, std::size_t n) {
        if (raw_)
            out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
        else
            av_md5_update(md5_, data, n);
    }
    void End(double time, double duration) {
        if (raw_) return;
        std::uint8_t digest[16];
        av_md5_final(md5_, digest);
        char hex[33];
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        char line[128];
        std::snprintf(line, sizeof line, "%.3f %.3f %s\n", time, duration, hex);
        out_ << line;
    }

private:
    bool raw_;
    std::ostream& out_;
    AVMD5* md5_;
};

// Packed planes: each row of a plane's visible width, Y then U then V.
bool AddPicture(IUnknown* video, FrameSink& sink, double* duration) {
    ComPtr<IUncompressedVideoFrame> picture;
    if (FAILED(video->QueryInterface(IID_IUncompressedVideoFrame, picture.put_void())) || !picture) return false;
    picture->GetDuration(duration);
    for (LONG plane = 0; plane < 3; ++plane) {
        const BYTE* data = nullptr;
        LONG stride = 0, width = 0, height = 0;
        if (FAILED(picture->GetPlane(plane, &data, &stride, &width, &height)) || !data) return false;
        for (LONG row = 0; row < height; ++row) sink.Add(data + static_cast<std::ptrdiff_t>(row) * stride, width);
    }
    return true;
}

bool AddCompressed(IUnknown* video, FrameSink& sink, double* duration) {
    ComPtr<ICompressedVideoFrame> frame;
    if (FAILED(video->QueryInterface(IID_ICompressedVideoFrame, frame.put_void())) || !frame) return false;
    frame->GetDuration(duration);
    const BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(frame->GetData(&data, &length)) || (!data && length > 0)) return false;
    sink.Add(data, static_cast<std::size_t>(length));
    return true;
}

bool ParseDouble(const std::string& text, double* out) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

int RunFrames(const std::vector<std::string>& args) {
    auto parsed = qetcli::ParseArgs(args, {"--compressed", "--square-pixels", "--progress"},
                                    {"--start", "--count", "--end", "--seek-mode", "--format", "-o",
                                     qetm2v::kSettingsOption,
                                     qetm2v::kScanPauseOption, qetm2v::kThreadsOption});
    if (!parsed) return qetcli::kExitError;
    if (parsed->positional.size() != 1)
        return qetcli::UsageError("frames needs exactly one FILE (see qetm2v frames --help)");
    const auto& opts = parsed->options;
    double start = 0.0, end = std::numeric_limits<double>::infinity(), countValue = -1.0, modeValue = 0.0;
    if (opts.count("--start") && !ParseDouble(opts.at("--start"), &start))
        return qetcli::UsageError("--start needs a time in ms");
    if (opts.count("--end") && !ParseDouble(opts.at("--end"), &end))
        return qetcli::UsageError("--end needs a time in ms");
    if (opts.count("--count") &&
        (!ParseDouble(opts.at("--count"), &countValue) || countValue < 0 || countValue != std::floor(countValue)))
        return qetcli::UsageError("--count needs a whole number");
    if (opts.count("--count") && opts.count("--end")) return qetcli::UsageError("give --count or --end, not both");
    if (opts.count("--seek-mode") && (!ParseDouble(opts.at("--seek-mode"), &modeValue) ||
                                      (modeValue != 0 && modeValue != 1 && modeValue != 2)))
        return qetcli::UsageError("--seek-mode is 0, 1 or 2");
    std::string format = opts.count("--format") ? opts.at("--format") : "md5";
    if (format != "md5" && format != "raw" && format != "y4m" && format != "png")
        return qetcli::UsageError("--format is md5, raw, y4m or png");
    const bool compressed = parsed->flags.count("--compressed") > 0;
    const bool pictures = format == "y4m" || format == "png";
    if (pictures && compressed) return qetcli::UsageError("--format " + format + " needs decoded frames, not --compressed");
    if (format == "png" && (!opts.count("-o") || !qetm2v::ExpandPattern(opts.at("-o"), 1)))
        return qetcli::UsageError("--format png needs -o PATTERN with one frame number, e.g. out_%05d.png");
    if (parsed->flags.count("--square-pixels") && format != "png")
        return qetcli::UsageError("--square-pixels goes with --format png");

    std::ofstream file;
    if (opts.count("-o") && opts.at("-o") != "-" && format != "png") {
        file.open(opts.at("-o"), std::ios::binary | std::ios::trunc);
        if (!file) return qetcli::UsageError("cannot write " + opts.at("-o"));
    }
    std::ostream& out = file.is_open() ? static_cast<std::ostream&>(file) : std::cout;

    ComPtr<Im2vFile3> reader;
    const auto setUp = [&](Im2vFile3* r) {
        r->put_SeekMode(static_cast<LONG>(modeValue));
        r->put_CompressedVideo(compressed ? VARIANT_TRUE : VARIANT_FALSE);
    };
    if (int code = qetm2v::OpenCommandReader(*parsed, parsed->positional[0], &reader, setUp); code != qetcli::kExitOk)
        return code;
    if (opts.count("--start")) reader->Seek(start);

    FrameSink sink(format == "raw", out);
    ComPtr<IUnknown> videoFormat;
    reader->get_videoFormat(videoFormat.put());
    qetm2v::Y4mWriter y4m(out, videoFormat.get());
    LONG aspectNum = 0, aspectDen = 0;
    ComPtr<IVideoFormat> shape;
    if (parsed->flags.count("--square-pixels") && videoFormat &&
        SUCCEEDED(videoFormat->QueryInterface(IID_IVideoFormat, shape.put_void())) && shape)
        shape->GetDisplayAspect(&aspectNum, &aspectDen);
    qetm2v::PngSequenceWriter pngs(format == "png" ? opts.at("-o") : std::string(), aspectNum, aspectDen);
    const auto limit = countValue < 0 ? std::numeric_limits<std::uint64_t>::max()
                                      : static_cast<std::uint64_t>(countValue);
    for (std::uint64_t n = 0; n < limit; ++n) {
        double time = 0.0;
        reader->get_videoCurrentTime(&time);
        if (time >= end) break;
        ComPtr<IUnknown> video;
        reader->ReadVideo(video.put());
        if (!video) break;
        if (pictures) {
            qetm2v::DecodedPicture picture;
            std::string error;
            if (!picture.Load(video.get())) return qetcli::UsageError("a delivered frame could not be read");
            if (!(format == "y4m" ? y4m.Write(picture, &error) : pngs.Write(picture, &error)))
                return qetcli::UsageError(error);
            continue;
        }
        double duration = 0.0;
        sink.Begin();
        bool ok = compressed ? AddCompressed(video.get(), sink, &duration) : AddPicture(video.get(), sink, &duration);
        if (!ok) return qetcli::UsageError("a delivered frame could not be read");
        sink.End(time, duration);
    }
    out.flush();
    reader->CloseFile();
    return out ? qetcli::kExitOk : qetcli::UsageError("writing the output failed");
}

const qetcli::CommandRegistrar registrar({
    "frames",
    "deliver FILE's frames and print their MD5 digests (or write their bytes)",
    "usage: qetm2v frames FILE [--start MS] [--count N | --end MS] [--seek-mode 0|1|2]\n"
    "                          [--compressed] [--format md5|raw|y4m|png] [-o OUT|-]\n"
    "                          [--square-pixels] [--settings DOC] [--scan-pause MS]\n"
    "                          [--threads N] [--progress]\n\n"
    "Opens FILE, seeks to --start (when given) with the seek mode, and reads frames\n"
    "until the end of the stream, N frames, or the first frame at or after --end.\n\n"
    "  --start MS       seek there first (0 exact, 1 entry before, 2 entry at or after)\n"
    "  --count N        deliver at most N frames\n"
    "  --end MS         stop before the first frame whose time is MS or later\n"
    "  --seek-mode M    the reader's SeekMode, 0 by default\n"
    "  --compressed     deliver compressed frames (one per coded picture)\n"
    "  --format md5     one line per frame: time_ms duration_ms md5 (default); the\n"
    "                   md5 is that of the packed Y, U, V planes, as ffmpeg -f framemd5\n"
    "                   prints it, or of the compressed bytes with --compressed\n"
    "  --format raw     write the packed planes (or compressed bytes) of every frame\n"
    "  --format y4m     write a YUV4MPEG2 stream (size, rate, aspect, interlacing and\n"
    "                   chroma from the stream's format), e.g. -o - | mpv -\n"
    "  --format png     write one RGB PNG per frame to -o PATTERN, e.g. out_%05d.png\n"
    "                   (numbered from 1)\n"
    "  --square-pixels  with png: stretch to the display aspect with square pixels\n"
    "  -o OUT           write to OUT instead of standard output (- is standard output)\n"
    "  --settings DOC   restore the index from the settings document DOC (see\n"
    "                   qetm2v index) instead of scanning\n"
    "  --scan-pause MS  pause MS milliseconds (0..1000) after each 50 MiB piece of\n"
    "                   the scan, to leave the disk to other programs; 0 by default\n"
    "  --threads N      decoder slice threads, 1..64; 0 (the default) lets the\n"
    "                   decoder choose\n"
    "  --progress       draw the indexing progress bar on stderr even when it is not\n"
    "                   a terminal\n\n"
    "exit status: 0 ok, 2 error, 130 cancelled\n",
    RunFrames,
});

}  // namespace
