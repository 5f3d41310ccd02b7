// The frames a run of frames delivers, from where the first reader stands
// on: read by that reader alone, or with jobs > 1 by readers that decode
// parts of the run side by side (the first one taking the first part) and
// hand them on in order (hostkit/PictureParts.h).  A run stops at the end of
// the stream, after `limit` frames, or at the first frame whose time is
// `endMs` or later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "QETm2vFile3.h"
#include "hostkit/PictureParts.h"

namespace qetm2v {

class FrameFeed {
public:
    // first: open and positioned, asked for the pulldown mode askedPulldown
    // before it opened (the part readers ask for it too); pictureBytes: a
    // decoded picture's size, for the memory the parts in flight may hold.
    // prepare (called from any thread) runs on each frame before it is
    // handed on.
    FrameFeed(Im2vFile3* first, const std::string& path, const std::string& askedPulldown, std::size_t jobs,
              std::uint64_t limit, double endMs, std::int64_t pictureBytes, QETHostKit::PreparePicture prepare = {});

    // The next frame, or false at the end of the run (the part readers are
    // closed then, and the first reader is the caller's again).
    bool Next(QETHostKit::PartPicture* frame);

    // Ends the run before its end: the part readers close.
    void Finish();

    // Why a reader could not be opened or failed to read (the run ended
    // early); "" when all opened and read.  Known at the end of the run.
    const std::string& Failure() const { return failure_; }
    // The part readers' damage tallies added up, known at the end of the run.
    const QETHostKit::DamageTally& PartDamage() const { return partDamage_; }

private:
    Im2vFile3* first_;
    double endMs_;
    QETHostKit::PreparePicture prepare_;
    std::string failure_;
    QETHostKit::DamageTally partDamage_;
    std::unique_ptr<QETHostKit::PictureParts> parts_;
};

}  // namespace qetm2v
