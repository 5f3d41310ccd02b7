// What a run of frames or thumbs got against what the stream held: pictures
// delivered and gaps between them on the timeline, judged from the times and
// durations the reader gives, and the reader's own damage tally (what the
// decoder could not make whole; libavcodec's log lines play no part).
#pragma once

#include <string>

#include "hostkit/DamageTally.h"

namespace qetm2v {

class DeliveryTally {
public:
    // periodMs: one frame's duration (0 when unknown); the run starts at startMs.
    DeliveryTally(double periodMs, double startMs);

    // A delivered picture: its time on the timeline and its duration.
    void Picture(double timeMs, double durationMs);

    long Delivered() const { return delivered_; }
    double LastEnd() const { return lastEnd_; }
    // Less than this between times is rounding, not a picture.
    double Tolerance() const { return tolerance_; }
    // Pictures that a span of time would hold, rounded, at least 1 for a span
    // beyond the tolerance.
    long PicturesIn(double spanMs) const;
    // Pictures missing between delivered ones.
    long GapPictures() const { return PicturesIn(gapMs_); }

    // The reader's damage tally, taken before it is closed.
    void TakeDamage(IUnknown* reader) { damage_ = QETHostKit::ReadDamage(reader); }
    // The tallies of readers that decoded other parts of the run.
    void AddDamage(const QETHostKit::DamageTally& parts) { damage_ += parts; }
    // Nothing lost (lost: the caller's count, else the reader's) and no damage.
    bool Whole(long lost) const { return lost <= 0 && damage_.Clean(); }

    // "qetm2v: FILE: 34 pictures delivered, 100 coded pictures seen, about 66
    // lost, 12 damaged" (coded pictures left out when codedSeen < 0, the lost
    // ones when neither the caller nor the reader counted any).
    std::string SummaryLine(const std::string& file, double codedSeen, long lost) const;

private:
    double periodMs_;
    double tolerance_;
    double lastEnd_;
    double gapMs_ = 0;
    long delivered_ = 0;
    QETHostKit::DamageTally damage_;
};

}  // namespace qetm2v
