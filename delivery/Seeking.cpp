// Moving along the timeline: repositioning at a random-access entry, priming
// the first sample there, and skipping forward by consuming samples.
#include "delivery/EntryLookup.h"
#include "delivery/FramePump.h"

namespace QETDelivery {

HRESULT CFramePump::Reposition(double t, bool atOrAfter) {
    // Priming after a failed reposition drops the pending sample: the trail breaks.
    trail_.Break();
    if (!IndexIsComplete(state_)) return Report(kCodeBusy);
    double pts = 0.0;
    std::int64_t offset = LookupEntry(state_, t, atOrAfter, &pts);
    if (offset < 0) return Report(kCodeBusy);
    // An offset outside the file (an imported index that does not belong to
    // it) would leave the reader where it stood while claiming the entry's
    // time: treat it like a missing entry.
    if (!fileReader_ || fileReader_->Seek(static_cast<std::uint64_t>(offset)) != 0) return Report(kCodeBusy);
    state_.currentTime = pts - state_.timeBase;
    trail_.Start(offset, pts, state_.currentTime, state_.compressedMode);
    if (parser_) RestartParser();
    if (decoder_) decoder_->Reset();
    parserEnded_ = false;
    decoderDrained_ = false;
    referencesSinceReset_ = 0;
    return S_OK;
}

LONG CFramePump::PrimeAfterSeek() {
    PullSample();
    if (pending_) {
        pending_->SetSeekMarker(-1);
        pending_->SetTimeStamp(state_.currentTime);
    } else {
        state_.currentTime = state_.duration;
    }
    return 0;
}

HRESULT CFramePump::SkipVideo(double span) {
    if (!state_.opened || !(span > 0.0)) return S_OK;
    SkipFrom(span);
    return S_OK;
}

void CFramePump::SkipFrom(double remaining) {
    for (;;) {
        if (!pending_) {
            double skipped = 0.0;
            if (PullSampleForSkip(remaining, &skipped)) {
                // What consuming that picture's sample whole would have done.
                remaining -= skipped;
                state_.currentTime += skipped;
                if (remaining > 0.0) continue;
                return;
            }
            if (!pending_) {
                state_.currentTime = state_.duration;
                return;
            }
            pending_->SetTimeStamp(state_.currentTime);
        }
        SHORT marker = 0;
        double stamp = 0.0;
        double duration = 0.0;
        pending_->GetSeekMarker(&marker);
        pending_->GetTimeStamp(&stamp);
        pending_->GetDuration(&duration);
        if (duration <= remaining) {
            remaining -= duration;
            state_.currentTime += duration;
            pending_ = nullptr;
            trail_.TookPending();
            if (remaining > 0.0) continue;
            return;
        }
        state_.currentTime += remaining;
        if (marker == -1) pending_->SetTimeStamp(stamp + remaining);
        pending_->SetDuration(duration - remaining);
        return;
    }
}

bool CFramePump::ContinueWithinEntry(double t) {
    if (!(t > state_.currentTime) || !IndexIsComplete(state_)) return false;
    double pts = 0.0;
    std::int64_t offset = LookupEntry(state_, t, false, &pts);
    if (offset < 0 || !trail_.Serves(offset, pts, state_.compressedMode)) return false;
    if (pts - state_.timeBase != trail_.EntryTime()) return false;
    double time = 0.0, remaining = 0.0;
    if (!trail_.Replay(t, &time, &remaining)) return false;
    // The pending sample is the one the skip from the entry meets next: give
    // it back the duration and stamp it had when that skip would take it.
    if (pending_) {
        pending_->SetDuration(trail_.PendingDuration());
        pending_->SetTimeStamp(time);
    }
    state_.currentTime = time;
    SkipFrom(remaining);
    return true;
}

HRESULT CFramePump::Seek(double t) {
    if (!state_.opened) return S_OK;
    const LONG mode = state_.seekMode;
    if (t > state_.currentTime && t - state_.currentTime <= 500.0 && mode == 0)
        return SkipVideo(t - state_.currentTime);
    switch (mode) {
    case 1:
        RepositionBefore(t);
        PrimeAfterSeek();
        break;
    case 2:
        RepositionAtOrAfter(t);
        PrimeAfterSeek();
        break;
    default:
        if (ContinueWithinEntry(t)) break;
        RepositionBefore(t);
        PrimeAfterSeek();
        if (t > state_.currentTime) SkipVideo(t - state_.currentTime);
        break;
    }
    return S_OK;
}

}  // namespace QETDelivery
