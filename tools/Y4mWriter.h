// YUV4MPEG2 output: a stream header from the video format object, then one
// FRAME of packed Y, U, V planes per picture.  Players and encoders (ffmpeg,
// x264, mpv) read it from a pipe.
#pragma once

#include <memory>
#include <string>

#include "QETm2vFile3.h"
#include "tools/DecodedPicture.h"
#include "tools/PictureOutput.h"

namespace qetm2v {

// The header line (with its newline) for a stream of format, whose first
// picture is first.  Size and chroma come from the format; a format that does
// not give them falls back to the picture.  Empty when the chroma format has
// no YUV4MPEG2 tag.
std::string Y4mHeader(IUnknown* format, const DecodedPicture& first);

class Y4mWriter {
public:
    Y4mWriter(PictureOutput& out, IUnknown* format) : out_(out), format_(format) {}

    // Queues the picture as one FRAME (the header before the first).  False,
    // with a reason, when the picture does not fit the stream (size or chroma
    // changed mid-stream) or an earlier write failed.
    bool Write(const DecodedPicture& picture, std::string* error);
    // The same with other planes of picture's size, which keep holds: a frame
    // woven of its fields and another picture's (the header from picture).
    bool Write(const DecodedPicture& picture, const PlaneView* planes, std::shared_ptr<const void> keep,
               std::string* error);

private:
    PictureOutput& out_;
    IUnknown* format_;
    bool headerWritten_ = false;
    LONG width_ = 0, height_ = 0, chroma_ = 0;
};

}  // namespace qetm2v
