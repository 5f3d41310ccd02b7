// The frames a run of frames delivers, from where the first reader stands
// on: read by that reader alone, or with jobs > 1 by readers that decode
// parts of the run side by side (the first one taking the first part) and
// hand them on in order.  Pictures by number are exact from any entry, so
// both give the same frames.  A run stops at the end of the stream, after
// `limit` frames, or at the first frame whose time is `endMs` or later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "QETm2vFile3.h"

namespace qetm2v {

// What the caller makes of a frame on the reader's thread (its digest, its
// packed bytes), so that the parts' readers do that work side by side too.
// It may let the frame itself go (reset *video) once it has what it needs.
struct FramePayload {
    virtual ~FramePayload() = default;
};
using PrepareFrame = std::function<std::unique_ptr<FramePayload>(ComPtr<IUnknown>* video)>;

struct FedFrame {
    ComPtr<IUnknown> video;
    double timeMs = 0;                      // the reader's time before ReadVideo
    LONGLONG number = -1;                   // the picture's number, -1 unknown
    double pictureStartMs = 0;              // where the picture itself starts
    LONGLONG pts = -1;                      // the container's time stamp, -1 none
    std::unique_ptr<FramePayload> payload;  // from PrepareFrame, when given
};

class FrameFeed {
public:
    // first: open and positioned; pictureBytes: a decoded picture's size, for
    // the memory the parts in flight may hold.  Without picture numbers the
    // first reader reads alone.  prepare (called from any thread) runs on
    // each frame before it is handed on.
    FrameFeed(Im2vFile3* first, const std::string& path, std::size_t jobs, std::uint64_t limit, double endMs,
              std::int64_t pictureBytes, PrepareFrame prepare = {});
    ~FrameFeed();
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    // The next frame, or false at the end of the run (the part readers are
    // closed then, and the first reader is the caller's again).
    bool Next(FedFrame* frame);

    // Ends the run before its end: the part readers close.
    void Finish();

    // Why a part reader could not be opened (its part ended the run early);
    // "" when all opened.  Known at the end of the run.
    const std::string& Failure() const { return failure_; }

private:
    class Parts;
    Im2vFile3* first_;
    double endMs_;
    PrepareFrame prepare_;
    std::string failure_;
    std::unique_ptr<Parts> parts_;
};

}  // namespace qetm2v
