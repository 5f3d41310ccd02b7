/*
 * Writes delivered frames as md5 or JSON lines, raw planes, YUV4MPEG2 or PNG files. A table
 * entry's function builds the FrameWriter for its format. Prepare makes a payload from the
 * reader's video, Write turns that payload or the video itself into output and returns an error
 * text, empty on success, and Finish tells whether the output as a whole succeeded. Formats differ
 * in where the work is done: digests and PNGs are made in Prepare, while displayed and YUV4MPEG2
 * frames are loaded in Write. Writers hold references to the stream and mostly to the outputs, so
 * both must outlive them.
 */
#include "tools/FrameWriters.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "hostkit/PictureCoding.h"
#include "tools/DecodedPicture.h"
#include "tools/DeliveredFrame.h"
#include "tools/FieldWeaver.h"
#include "tools/PngSequence.h"
#include "tools/Y4mWriter.h"

namespace qetm2v {

namespace {

std::string Unreadable(const FrameStream& stream) { return stream.file + ": a delivered frame could not be read"; }

// "OUT: writing the output failed"
std::string WriteFailure(const FrameOutputs& outputs) {
    return (outputs.name.empty() ? std::string() : outputs.name + ": ") + "writing the output failed";
}

// A field picture counts as half, so the two fields of a frame add up to 1; decoded frames add 0,
// as their coded pictures are not seen here.
double CodedPictures(const FrameFacts& facts) {
    if (!facts.compressed) return 0.0;
    return facts.coding.structure == QETHostKit::PictureCoding::kFrame ? 1.0 : 0.5;
}

// The writers of what the frame's reader made of it: its facts, digest or planes.
class DeliveredFrameWriter : public FrameWriter {
public:
    DeliveredFrameWriter(const FrameStream& stream, bool compressed, FrameBytesUse use)
        : stream_(stream), compressed_(compressed), use_(use) {}

    // Reads members set at construction and changes none, so calls from several reader threads do
    // not disturb each other. The video reference is gone afterwards, and Write has to work from
    // the payload alone.
    std::unique_ptr<QETHostKit::PicturePayload> Prepare(ComPtr<IUnknown>* video) override {
        return ReadDeliveredFrame(video, compressed_, use_);
    }

    WrittenFrame Write(QETHostKit::PartPicture& frame) override {
        // The cast relies on the payload being one that this writer's own Prepare made.
        DeliveredFrame& delivered = static_cast<DeliveredFrame&>(*frame.payload);
        if (!delivered.ok) return {Unreadable(stream_)};
        WrittenFrame written{WriteDelivered(frame, delivered), delivered.facts.durationMs,
                             CodedPictures(delivered.facts)};
        return written;
    }

protected:
    // "" or the error line.
    virtual std::string WriteDelivered(const QETHostKit::PartPicture& frame, DeliveredFrame& delivered) = 0;

    // A reference, not a copy: the stream must live as long as the writer.
    const FrameStream& stream_;

private:
    bool compressed_;
    FrameBytesUse use_;
};

// time_ms duration_ms md5, a line a frame.
class Md5Lines : public DeliveredFrameWriter {
public:
    Md5Lines(const FrameOutputs& outputs, const FrameStream& stream, bool compressed)
        : DeliveredFrameWriter(stream, compressed, FrameBytesUse::kDigest), out_(*outputs.lines) {}

    std::string WriteDelivered(const QETHostKit::PartPicture& frame, DeliveredFrame& delivered) override {
        // The digest, two spaces, newline and terminator take 36 of the 128 bytes, which leaves 92
        // for the two times.
        char line[128];
        std::snprintf(line, sizeof line, "%.3f %.3f %s\n", frame.timeMs, delivered.facts.durationMs,
                      delivered.md5.c_str());
        // A failed write is not reported for its line; the stream keeps its error state, and
        // Finish sees it after the flush.
        out_ << line;
        return {};
    }
    bool Finish() override { return static_cast<bool>(out_.flush()); }

private:
    std::ostream& out_;
};

// Needs entryTimes in ascending order. The search finds the first entry not below t - tolerance,
// and the second test keeps it from lying too far after t. With entries 0, 480, 960 and a
// tolerance of 10, t = 481 searches from 471, finds 480 and matches; t = 500 searches from 490,
// finds 960 and does not.
bool IsEntryTime(const std::vector<double>& entryTimes, double t, double tolerance) {
    auto it = std::lower_bound(entryTimes.begin(), entryTimes.end(), t - tolerance);
    return it != entryTimes.end() && *it <= t + tolerance;
}

// One JSON object a line.
class JsonLines : public DeliveredFrameWriter {
public:
    // Without the md5 option the use is kNone, so frames give their facts and their bytes are left
    // unread.
    JsonLines(const FrameOutputs& outputs, const FrameStream& stream, const FrameWriterOptions& options)
        : DeliveredFrameWriter(stream, options.compressed, options.md5 ? FrameBytesUse::kDigest : FrameBytesUse::kNone),
          out_(*outputs.lines),
          periodMs_(stream.facts ? stream.facts->FramePeriodMs() : 0.0) {}

    std::string WriteDelivered(const QETHostKit::PartPicture& frame, DeliveredFrame& delivered) override {
        // dump() without an indent keeps the object on one line, so the newline alone separates
        // records.
        out_ << Json(frame, delivered.facts, Key(frame, delivered.facts), delivered.md5).dump() << '\n';
        return {};
    }
    bool Finish() override { return static_cast<bool>(out_.flush()); }

private:
    // Compressed frames come in coding order, where an entry's first frame
    // is its intra picture, not the picture shown first.
    bool Key(const QETHostKit::PartPicture& frame, const FrameFacts& facts) const {
        if (facts.compressed) return facts.entryStart;
        // Frame numbers are compared exactly and must be sorted for the binary search. Times serve
        // as the fallback when the frame has no number or the stream has no list of them.
        const std::vector<std::int64_t>& numbers = stream_.entryNumbers;
        if (frame.number >= 0 && !numbers.empty())
            return std::binary_search(numbers.begin(), numbers.end(), frame.number);
        // The picture's own start is compared, since the reader's time can differ from it after a
        // seek into a frame. The tolerance is a quarter period, 10 ms at 40 ms a frame, or 0.5 ms
        // when the period is unknown.
        return IsEntryTime(stream_.entryTimes, frame.pictureStartMs, periodMs_ > 0 ? periodMs_ / 4 : 0.5);
    }

    static nlohmann::json Json(const QETHostKit::PartPicture& frame, const FrameFacts& f, bool key,
                               const std::string& md5) {
        // A negative number or pts means there is none and is written as null, so the keys are
        // present in every record.
        nlohmann::json j = {{"number", frame.number >= 0 ? nlohmann::json(frame.number) : nlohmann::json(nullptr)},
                            {"time_ms", frame.timeMs},
                            {"start_ms", frame.pictureStartMs},
                            {"duration_ms", f.durationMs},
                            {"key", key},
                            {"pts_90k", frame.pts >= 0 ? nlohmann::json(frame.pts) : nlohmann::json(nullptr)}};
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
        // The digest is empty when it was not asked for, and the key is then left out, not written
        // as an empty string.
        if (!md5.empty()) j["md5"] = md5;
        return j;
    }

    std::ostream& out_;
    double periodMs_;
};

// The frames' planes (or compressed bytes) as they come.
class RawFrames : public DeliveredFrameWriter {
public:
    // kKeep makes Prepare deliver plane views together with the reference that holds their bytes.
    RawFrames(const FrameOutputs& outputs, const FrameStream& stream, bool compressed)
        : DeliveredFrameWriter(stream, compressed, FrameBytesUse::kKeep), outputs_(outputs) {}

    std::string WriteDelivered(const QETHostKit::PartPicture&, DeliveredFrame& delivered) override {
        // A compressed frame of zero length has no planes; it writes nothing and is no error.
        if (delivered.planes.empty()) return {};
        // The output may write the bytes after this call has returned, so the frame's reference
        // goes along with the views. Without it the views could point at released memory.
        const bool queued = outputs_.pictures->Write(
            {}, delivered.planes.data(), static_cast<int>(delivered.planes.size()), Holding(std::move(delivered.keep)));
        return queued ? std::string() : WriteFailure(outputs_);
    }
    bool Finish() override {
        std::string why;
        return outputs_.pictures->Finish(&why);
    }

private:
    const FrameOutputs& outputs_;
};

// The writers of decoded pictures, loaded here from the delivered frame.
class PictureWriter : public FrameWriter {
public:
    explicit PictureWriter(const FrameStream& stream) : stream_(stream) {}

    // Leaves the video in place and returns an empty payload, because Write loads the picture from
    // frame.video itself.
    std::unique_ptr<QETHostKit::PicturePayload> Prepare(ComPtr<IUnknown>*) override {
        return std::make_unique<QETHostKit::PicturePayload>();
    }

    WrittenFrame Write(QETHostKit::PartPicture& frame) override {
        // This object lives for one call. Whatever needs the planes longer must hold its own
        // reference, as the weaver does by copying the picture.
        DecodedPicture picture;
        if (!picture.Load(frame.video.get())) return {Unreadable(stream_)};
        return {WritePicture(picture), picture.Duration()};
    }

protected:
    // "" or the error line.
    virtual std::string WritePicture(const DecodedPicture& picture) = 0;

    const FrameStream& stream_;
};

// Honour mode as a display plays it: the frames a 3:2 display makes of the
// pictures' fields, written as raw planes or YUV4MPEG2 frames.
class DisplayedFrames : public PictureWriter {
public:
    // Half a frame period is one field. Without stream facts the weaver gets 0 and a progressive
    // sequence, so it assumes two fields a picture and passes each picture through as one whole
    // frame.
    DisplayedFrames(const FrameOutputs& outputs, const FrameStream& stream, bool y4m)
        : PictureWriter(stream),
          outputs_(outputs),
          weaver_(stream.facts ? stream.facts->FramePeriodMs() / 2 : 0.0, stream.facts && stream.facts->interlaced),
          y4m_(y4m ? std::make_optional<Y4mWriter>(*outputs.pictures, stream.videoFormat) : std::nullopt) {}

    std::string WritePicture(const DecodedPicture& picture) override {
        // One picture can complete no frame, one or several. In an interlaced sequence, pictures
        // of 3, 2, 3 and 2 fields in proper alternation give 1, 1, 2 and 1 frames: ten fields,
        // five frames. The list is cleared first so that frames of the picture before are not
        // written again.
        shown_.clear();
        weaver_.Add(picture, &shown_);
        for (const DisplayFrame& frame : shown_) {
            std::string error;
            // Each frame passes its keep along, which holds either the delivered picture or the
            // woven buffer. The first failure ends the loop, and the picture's remaining frames
            // are not written.
            if (y4m_ ? !y4m_->Write(picture, frame.planes, frame.keep, &error)
                     : !outputs_.pictures->Write({}, frame.planes, 3, frame.keep))
                return y4m_ ? error : WriteFailure(outputs_);
        }
        return {};
    }

    bool Finish() override {
        // Dropped fields are a notice on stderr, apart from any video on stdout, and do not make
        // the run fail; the result depends on the output alone. A single dropped field has no
        // repeated frame to mention.
        if (const long dropped = weaver_.DroppedFields(); dropped > 0) {
            const long repeated = weaver_.RepeatedFrames();
            std::cerr << "qetm2v: " << stream_.file << ": " << dropped << (dropped == 1 ? " field" : " fields")
                      << " out of turn left out of the displayed frames";
            if (repeated > 0)
                std::cerr << ", " << repeated << (repeated == 1 ? " frame" : " frames") << " repeated for them";
            std::cerr << std::endl;
        }
        std::string why;
        return outputs_.pictures->Finish(&why);
    }

private:
    const FrameOutputs& outputs_;
    FieldWeaver weaver_;
    std::vector<DisplayFrame> shown_;
    std::optional<Y4mWriter> y4m_;
};

// One YUV4MPEG2 frame a picture.
class Y4mFrames : public PictureWriter {
public:
    // The Y4mWriter is built on the shared picture output, which must therefore be set for this
    // format.
    Y4mFrames(const FrameOutputs& outputs, const FrameStream& stream)
        : PictureWriter(stream), outputs_(outputs), y4m_(*outputs.pictures, stream.videoFormat) {}

    std::string WritePicture(const DecodedPicture& picture) override {
        std::string error;
        return y4m_.Write(picture, &error) ? std::string() : error;
    }
    bool Finish() override {
        std::string why;
        return outputs_.pictures->Finish(&why);
    }

private:
    const FrameOutputs& outputs_;
    Y4mWriter y4m_;
};

// One PNG a picture, made on the frame's reader's thread.
class PngFiles : public FrameWriter {
public:
    // The aspect stays 0:0 when square pixels are not asked for or the stream's facts are missing.
    PngFiles(const FrameOutputs& outputs, const FrameStream& stream, bool squarePixels)
        : stream_(stream),
          aspectNum_(squarePixels && stream.facts ? stream.facts->aspectNum : 0),
          aspectDen_(squarePixels && stream.facts ? stream.facts->aspectDen : 0),
          pngs_(outputs.pattern) {}

    // Decoding to RGB and compressing happen here, so several reader threads can make PNGs side by
    // side. pngs_ is left alone, because the file numbering belongs to Write, where the frames
    // arrive in order.
    std::unique_ptr<QETHostKit::PicturePayload> Prepare(ComPtr<IUnknown>* video) override {
        auto made = std::make_unique<MadePng>();
        DecodedPicture picture;
        made->loaded = picture.Load(video->get());
        if (made->loaded) {
            made->durationMs = picture.Duration();
            made->error = MakePng(picture, aspectNum_, aspectDen_, &made->png);
        }
        // The caller's reference is released here and the local picture's on return, so a frame
        // waiting for its turn holds PNG bytes instead of decoded planes.
        video->reset();
        return made;
    }

    WrittenFrame Write(QETHostKit::PartPicture& frame) override {
        const MadePng& made = static_cast<const MadePng&>(*frame.payload);
        if (!made.loaded) return {Unreadable(stream_)};
        // An error met in Prepare travels in the payload and is reported at the frame's turn; no
        // file is then written for it.
        std::string error = made.error;
        if (error.empty()) pngs_.Write(made.png, &error);
        return {error, made.durationMs};
    }
    // Each file is handed to pngs_ in Write, and its errors are returned there, so nothing remains
    // to be reported.
    bool Finish() override { return true; }

private:
    // What Prepare passes to Write: loaded tells an unreadable frame from one whose encoding
    // failed, which is described by error.
    struct MadePng : QETHostKit::PicturePayload {
        bool loaded = false;
        double durationMs = 0;
        std::vector<std::uint8_t> png;
        std::string error;
    };

    const FrameStream& stream_;
    long aspectNum_, aspectDen_;
    PngSequenceWriter pngs_;
};

// Honour mode's video formats write the video as displayed; PNGs stay one a picture.
bool Displayed(const FrameStream& stream, const FrameWriterOptions& options) {
    // Compressed frames have no planes to weave, so they keep the plain writers even in honour
    // mode.
    return stream.honour && !options.compressed;
}

// The table is built once and never changed, so pointers and references to its entries stay valid
// while the program runs. The lambdas capture nothing; all a writer needs comes in through their
// three arguments.
const std::vector<FrameFormat> kFormats = {
    {"md5",
     "one line per frame: time_ms duration_ms md5 (default); the md5 is that of the packed Y, U, V planes, as ffmpeg "
     "-f framemd5 prints it, or of the compressed bytes with --compressed",
     FrameOutputKind::kLines, false, false, false,
     [](const FrameOutputs& outputs, const FrameStream& stream, const FrameWriterOptions& options)
         -> std::unique_ptr<FrameWriter> { return std::make_unique<Md5Lines>(outputs, stream, options.compressed); }},
    {"json",
     "one JSON object per line per frame (same as --json): {\"number\", \"time_ms\", \"start_ms\", \"duration_ms\", "
     "\"key\", \"pts_90k\", \"picture_type\", \"interlaced\", \"top_field_first\"}; with --compressed "
     "\"picture_structure\", \"top_field_first\", \"repeat_first_field\" instead of \"interlaced\"; time_ms is the "
     "reader's time, start_ms where the frame itself starts (they differ for the first frame after a seek into it), "
     "number the frame's number as --start-frame takes it (null when the index has none), key whether the frame "
     "starts a random-access entry (compressed: its intra picture, first in coding order), pts_90k the container's "
     "time stamp of the picture (null in a bare stream, or when its packet carried none)",
     FrameOutputKind::kLines, false, true, false,
     [](const FrameOutputs& outputs, const FrameStream& stream, const FrameWriterOptions& options)
         -> std::unique_ptr<FrameWriter> { return std::make_unique<JsonLines>(outputs, stream, options); }},
    {"raw", "write the packed planes (or compressed bytes) of every frame", FrameOutputKind::kPictures, false, false,
     false,
     [](const FrameOutputs& outputs, const FrameStream& stream,
        const FrameWriterOptions& options) -> std::unique_ptr<FrameWriter> {
         // In honour mode the raw output holds display frames, whose number can differ from the
         // number of pictures delivered.
         if (Displayed(stream, options)) return std::make_unique<DisplayedFrames>(outputs, stream, false);
         return std::make_unique<RawFrames>(outputs, stream, options.compressed);
     }},
    {"y4m",
     "write a YUV4MPEG2 stream (size, rate, aspect, interlacing and chroma from the stream's format), e.g. -o - | "
     "mpv -",
     FrameOutputKind::kPictures, true, false, false,
     [](const FrameOutputs& outputs, const FrameStream& stream,
        const FrameWriterOptions& options) -> std::unique_ptr<FrameWriter> {
         // Uses the same weaving as raw, with true adding the Y4mWriter that frames the planes as
         // YUV4MPEG2.
         if (Displayed(stream, options)) return std::make_unique<DisplayedFrames>(outputs, stream, true);
         return std::make_unique<Y4mFrames>(outputs, stream);
     }},
    {"png", "write one RGB PNG per frame to -o PATTERN, e.g. out_%05d.png (numbered from 1)", FrameOutputKind::kFiles,
     true, false, true,
     [](const FrameOutputs& outputs, const FrameStream& stream, const FrameWriterOptions& options)
         -> std::unique_ptr<FrameWriter> { return std::make_unique<PngFiles>(outputs, stream, options.squarePixels); }},
};

}  // namespace

const std::vector<FrameFormat>& FrameFormats() { return kFormats; }

// The name must match exactly, case included; an unknown one gives null, which the caller has to
// check. The result points into the table and is not to be freed.
const FrameFormat* FindFrameFormat(const std::string& name) {
    const auto it = std::find_if(kFormats.begin(), kFormats.end(),
                                 [&name](const FrameFormat& format) { return name == format.name; });
    return it == kFormats.end() ? nullptr : &*it;
}

}  // namespace qetm2v
