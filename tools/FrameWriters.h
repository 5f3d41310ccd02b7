// The output formats of frames, one writer each: md5 and json lines, raw
// bytes, a YUV4MPEG2 stream, PNG files.  The table gives each format's name
// and help, where its output goes (opened before the reader, so that a bad
// -o fails before the scan) and whether it needs decoded pictures; the
// writer then takes the frames in order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QETm2vFile3.h"
#include "hostkit/PictureParts.h"
#include "hostkit/VideoFormatFacts.h"
#include "tools/PictureOutput.h"

namespace qetm2v {

enum class FrameOutputKind {
    kLines,     // a line a frame, to standard output or -o OUT
    kPictures,  // whole pictures from a writer thread (tools/PictureOutput.h)
    kFiles,     // a file a frame, named by -o PATTERN
};

// The output, opened for the writer's kind.
struct FrameOutputs {
    std::ostream* lines = nullptr;
    PictureOutput* pictures = nullptr;
    std::string pattern;
    std::string name;  // -o's path; "" for standard output
};

// What the writers need of the opened stream.
struct FrameStream {
    std::string file;
    IUnknown* videoFormat = nullptr;
    std::optional<QETHostKit::VideoFormatFacts> facts;
    std::vector<double> entryTimes;          // sorted
    std::vector<std::int64_t> entryNumbers;  // sorted; empty when the index has none
    bool honour = false;                     // the timeline lasts the fields the pictures display
};

struct FrameWriterOptions {
    bool compressed = false;
    bool md5 = false;           // json: each line's md5 too
    bool squarePixels = false;  // png: stretched to the display aspect
};

// What one frame written adds to the run: its duration, the coded pictures
// it holds (compressed frames; a field picture is a half), or the error line.
struct WrittenFrame {
    std::string error;
    double durationMs = 0;
    double codedPictures = 0;
};

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // On the frame's reader's thread, before the frame is handed on: what the
    // writer needs of it (its reading, digest or planes; nothing for the
    // writers that load the decoded picture themselves).
    virtual std::unique_ptr<QETHostKit::PicturePayload> Prepare(ComPtr<IUnknown>* video) = 0;
    // The frames in order.
    virtual WrittenFrame Write(QETHostKit::PartPicture& frame) = 0;
    // After the last frame: the output completed; false when writing failed.
    virtual bool Finish() = 0;
};

struct FrameFormat {
    const char* name;
    const char* help;
    FrameOutputKind output;
    bool decodedOnly;   // needs decoded frames, not compressed ones
    bool json;          // JSON lines: --md5 adds each frame's md5, and no progress line is drawn
    bool squarePixels;  // --square-pixels stretches its pictures
    std::unique_ptr<FrameWriter> (*make)(const FrameOutputs& outputs, const FrameStream& stream,
                                         const FrameWriterOptions& options);
};

// The default first.
const std::vector<FrameFormat>& FrameFormats();
const FrameFormat* FindFrameFormat(const std::string& name);

}  // namespace qetm2v
