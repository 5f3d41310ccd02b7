// What the pump has taken since it last repositioned at an entry: the
// original duration of every sample consumed whole, in order, and of the
// sample now pending.  With it a later seek to a time ahead that the same
// entry serves can redo the skip arithmetic from the entry exactly (the same
// operations on the same values) and carry on from where the pump stands,
// instead of decoding the same pictures again.
#pragma once

#include <cstdint>
#include <vector>

namespace QETDelivery {

class CEntryTrail {
public:
    void Start(std::int64_t offset, double pts, double time, long mode) {
        valid_ = true;
        offset_ = offset;
        pts_ = pts;
        time_ = time;
        mode_ = mode;
        consumed_.clear();
        pendingDuration_ = -1.0;
    }
    void Break() { valid_ = false; }

    // A sample became pending, in the given delivery mode.
    void Pulled(double duration, long mode) {
        if (mode != mode_) valid_ = false;
        pendingDuration_ = duration;
    }
    // The pending sample was consumed whole (skipped or delivered).
    void TookPending() {
        if (valid_) consumed_.push_back(pendingDuration_);
        pendingDuration_ = -1.0;
    }
    // A picture was passed over without becoming a sample.
    void TookUndecoded(double duration) {
        if (valid_) consumed_.push_back(duration);
    }

    bool Serves(std::int64_t offset, double pts, long mode) const {
        return valid_ && offset == offset_ && pts == pts_ && mode == mode_;
    }
    double EntryTime() const { return time_; }
    double PendingDuration() const { return pendingDuration_; }

    // Replays "skip t - entry time from the entry" over the consumed samples.
    // False when t lies in a sample already consumed; else *time and
    // *remaining are what that skip reaches at the current sample.
    bool Replay(double t, double* time, double* remaining) const {
        double cur = time_;
        if (!(t > cur)) return false;
        double left = t - cur;
        for (double d : consumed_) {
            if (!(d <= left)) return false;
            left -= d;
            cur += d;
            if (!(left > 0.0)) return false;  // the skip would have ended there
        }
        *time = cur;
        *remaining = left;
        return true;
    }

private:
    bool valid_ = false;
    std::int64_t offset_ = -1;
    double pts_ = 0.0;
    double time_ = 0.0;
    long mode_ = 0;
    std::vector<double> consumed_;
    double pendingDuration_ = -1.0;
};

}  // namespace QETDelivery
