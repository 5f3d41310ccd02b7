// Moving along the timeline: repositioning at a random-access entry, priming
// the first sample there, and skipping forward by consuming samples.
#include <optional>

#include "QETm2vFile3/SeekMode.h"
#include "delivery/FramePump.h"
#include "delivery/SeekRule.h"

namespace QETDelivery {

ErrorCode CFramePump::Reposition(double t, EntrySide side) {
    if (const ErrorCode changed = CheckFile(); changed != ErrorCode::None) return changed;
    if (!index_.IsComplete()) return ErrorCode::Busy;
    return RepositionAt(index_.EntryFor(t, side));
}

ErrorCode CFramePump::RepositionAt(const EntryAnswer& answer) {
    IndexEntry entry = answer.entry;
    bool fromFileStart = false;
    if (!entry.Found()) {
        // No entry for the time: past the end the last entry serves (the
        // skip then runs to the end), and a stream without entries is read
        // from its first byte, so that no picture is labelled with a time
        // that is not its own.
        if (answer.last.position >= 0) {
            entry = answer.last;
        } else {
            entry = IndexEntry();
            entry.offset = 0;
            entry.pts = state_.timeBase;
            fromFileStart = true;
        }
    }
    // An offset outside the file (an imported index that does not belong to
    // it) would leave the reader where it stood while claiming the entry's
    // time: treat it like a missing entry.
    if (!RestartAt(entry, answer.pictureCount, fromFileStart)) return ErrorCode::Busy;
    return ErrorCode::None;
}

void CFramePump::SetPulldown(QETSyntax::PulldownMode mode) {
    pulldown_ = mode;
    times_.SetPulldown(mode);
    EntrySpanTable spans;
    if (mode == QETSyntax::PulldownMode::Film && index_.Spans(&spans))
        times_.SetEntrySpans(std::move(spans.ms), std::move(spans.pictures));
}

bool CFramePump::RestartAt(const IndexEntry& entry, std::int64_t pictureCount, bool fromFileStart) {
    const auto at = static_cast<std::uint64_t>(entry.offset);
    if (!fileReader_ || (fromFileStart ? fileReader_->Seek(at) : fileReader_->SeekEntry(at)) != 0) return false;
    state_.currentTime = entry.pts - state_.timeBase;
    times_.Reset(state_.currentTime, entry.First(), fromFileStart, entry.position);
    codedFrames_ = 0;
    entryOffset_ = entry.offset;
    entryPosition_ = entry.position;
    fromFileStart_ = fromFileStart;
    loss_.Reset();
    rejectedSinceRestart_ = 0;
    const bool numbered = entry.pictureNumber >= 0 && pictureCount >= 0;
    nextNumber_ = numbered ? entry.pictureNumber : -1;
    indexPictureCount_ = numbered ? pictureCount : -1;
    if (parser_) RestartParser();
    if (decoder_) decoder_->Reset();
    parserEnded_ = false;
    decoderDrained_ = false;
    pending_ = nullptr;
    deferred_.due = false;
    decodingPts_.clear();
    pendingPts_ = -1;
    return true;
}

ErrorCode CFramePump::PrimeAfterSeek() {
    const ErrorCode failure = PullSample();
    if (pending_) {
        pending_->SetSeekMarker(-1);
        pending_->SetTimeStamp(state_.currentTime);
    } else {
        state_.currentTime = state_.duration;
    }
    return failure;
}

bool CFramePump::StartDamaged() const {
    if (loss_.SinceReset() > 0 || rejectedSinceRestart_ > 0) return true;
    ComPtr<IUncompressedVideoFrame> picture;
    LONG damage = 0;
    return pending_ && SUCCEEDED(pending_.As(IID_IUncompressedVideoFrame, &picture)) && picture &&
           SUCCEEDED(picture->GetDecodeDamage(&damage)) && damage != 0;
}

// Sequential reading conceals what an intra picture lacks (the file cut
// inside it, damaged slices) from the pictures before it; a decoder started
// at its entry has nothing to take it from, and its pixels would differ.
ErrorCode CFramePump::StartWhole() {
    if (state_.compressedMode || !decoder_ || entryOffset_ < 0 || !StartDamaged()) return ErrorCode::None;
    const double target = state_.currentTime;
    std::int64_t entry = entryPosition_;
    ErrorCode failure = ErrorCode::None;
    bool moved = false;
    while (entry > 0 && StartDamaged()) {
        --entry;
        const EntryAnswer earlier = index_.EntryAt(entry);
        if (!earlier.entry.Found() || !RestartAt(earlier.entry, earlier.pictureCount, false)) break;
        failure = LastFailure(failure, PrimeAfterSeek());
        moved = true;
    }
    if (!moved) return failure;
    failure = LastFailure(failure, SkipTo(target));
    if (pending_) pending_->SetSeekMarker(-1);
    return failure;
}

ErrorCode CFramePump::PrimeIfDue() {
    if (!deferred_.due) return ErrorCode::None;
    const DeferredPrime due = deferred_;
    deferred_.due = false;
    const LONG mode = state_.compressedMode;
    state_.compressedMode = due.compressedMode;
    ErrorCode failure = PrimeAfterSeek();
    failure = LastFailure(failure, StartWhole());
    if (due.exact && due.target > state_.currentTime) failure = LastFailure(failure, SkipTo(due.target));
    state_.compressedMode = mode;
    return failure;
}

ErrorCode CFramePump::SkipVideo(double span) {
    if (!state_.opened || !(span > 0.0)) return ErrorCode::None;
    if (const ErrorCode changed = CheckFile(); changed != ErrorCode::None) return changed;
    const ErrorCode due = PrimeIfDue();
    return LastFailure(due, SkipTo(state_.currentTime + span));
}

ErrorCode CFramePump::SkipTo(double target, bool whole) {
    SkipGoal goal;
    goal.target = target;
    ErrorCode failure = ErrorCode::None;
    while (state_.currentTime + kTimeTolerance < target) {
        if (!pending_) {
            failure = LastFailure(failure, Pull(&goal));
            if (!pending_) {
                if (state_.currentTime + kTimeTolerance < target) state_.currentTime = state_.duration;
                return failure;
            }
            pending_->SetTimeStamp(state_.currentTime);
        }
        if (pendingEnd_ <= target + kTimeTolerance) {
            state_.currentTime = pendingEnd_;
            Consumed();
            continue;
        }
        // The sample holds the target: it stays pending, whole or from the
        // target on.
        if (whole) return failure;
        state_.currentTime = target;
        pending_->SetTimeStamp(target);
        pending_->SetDuration(pendingEnd_ - target);
        pendingCut_ = true;
        return failure;
    }
    return failure;
}

ErrorCode CFramePump::SkipPictures(std::int64_t count) {
    SkipGoal goal;
    goal.byTime = false;
    goal.pictures = count;
    ErrorCode failure = ErrorCode::None;
    while (goal.pictures > 0) {
        if (!pending_) {
            failure = LastFailure(failure, Pull(&goal));
            if (!pending_) {
                if (goal.pictures > 0) state_.currentTime = state_.duration;
                return failure;
            }
        }
        state_.currentTime = pendingEnd_;
        Consumed();
        --goal.pictures;
    }
    return failure;
}

ErrorCode CFramePump::SeekPicture(std::int64_t n, bool* moved) {
    *moved = false;
    if (!state_.opened) return ErrorCode::None;
    if (const ErrorCode changed = CheckFile(); changed != ErrorCode::None) return changed;
    if (!index_.IsComplete()) return ErrorCode::None;
    const EntryAnswer holding = index_.EntryOfPicture(n);
    if (!holding.entry.Found()) return ErrorCode::None;
    const std::int64_t first = holding.entry.pictureNumber;
    ErrorCode failure = ErrorCode::None;
    if (nextNumber_ >= 0 && n >= nextNumber_ && first <= nextNumber_) {
        // Picture n lies ahead within the stretch the pump is reading.
        failure = PrimeIfDue();
        failure = LastFailure(failure, SkipPictures(n - nextNumber_));
    } else {
        if (!RestartAt(holding.entry, holding.pictureCount, false)) return ErrorCode::None;
        failure = PullSample();
        failure = LastFailure(failure, StartWhole());
        failure = LastFailure(failure, SkipPictures(n - (nextNumber_ >= 0 ? nextNumber_ : first)));
    }
    if (pending_) pending_->SetTimeStamp(state_.currentTime);
    *moved = true;
    return failure;
}

ErrorCode CFramePump::RenewAfterFork() {
    if (!madeIn_.Inherited()) return ErrorCode::None;
    madeIn_.Renew();
    // A decoder that never started, or a seek whose first sample is still
    // to be pulled, holds nothing of the parent's.
    if (!state_.opened || state_.compressedMode || !decoder_ || !decoderStarted_ || deferred_.due || entryOffset_ < 0)
        return ErrorCode::None;
    // The pending sample was decoded in the parent and is still good, but the
    // pictures after it need the references that the parent's codec holds:
    // the pump starts again at the entry and reads on to where it stood.
    const double t = state_.currentTime;
    const bool hadPending = pending_ != nullptr;
    SHORT marker = 0;
    if (pending_) pending_->GetSeekMarker(&marker);
    ErrorCode failure = ErrorCode::None;
    if (nextNumber_ >= 0) {
        const std::int64_t n = nextNumber_;
        const EntryAnswer holding = index_.IsComplete() ? index_.EntryOfPicture(n) : EntryAnswer();
        if (!holding.entry.Found()) return ErrorCode::None;  // past the last picture: nothing more to decode
        if (!RestartAt(holding.entry, holding.pictureCount, false)) return ErrorCode::Busy;
        failure = SkipPictures(n - holding.entry.pictureNumber);
    } else {
        if (decoderDrained_ && !pending_) return ErrorCode::None;
        failure = Reposition(t, EntrySide::Before);
        if (failure != ErrorCode::None) return failure;
    }
    // The picture holding t is pending from t on, as it was.
    if (t > state_.currentTime + kTimeTolerance) failure = LastFailure(failure, SkipTo(t));
    if (hadPending && !pending_) failure = LastFailure(failure, PullSample());
    if (hadPending && pending_) {
        pending_->SetSeekMarker(marker);
        pending_->SetTimeStamp(state_.currentTime);
    }
    return failure;
}

ErrorCode CFramePump::Seek(double t) { return MoveTo(t, SeekRuleFor(state_.seekMode), false, false); }

ErrorCode CFramePump::SeekDeferred(double t) { return MoveTo(t, SeekRuleFor(state_.seekMode), true, false); }

ErrorCode CFramePump::SeekPictureAt(double t) {
    return MoveTo(t, SeekRuleFor(static_cast<LONG>(qetseek::SeekMode::Exact)), false, true);
}

bool CFramePump::ReadsOn(double t, const SeekRule& rule, std::optional<EntryAnswer>* before) {
    if (!(t > state_.currentTime) || entryOffset_ < 0) return false;
    // Reading on from where the pump stands gives the same pictures as a
    // restart; it is the cheaper way when the step is short or the entry
    // before t is the one the pump has been reading from.
    if (rule.shortStepReadsOn && t - state_.currentTime <= kExactReadOnMs) return true;
    if (!index_.IsComplete()) return false;
    *before = index_.EntryFor(t, EntrySide::Before);
    return (*before)->entry.offset == entryOffset_;
}

ErrorCode CFramePump::MoveTo(double t, const SeekRule& rule, bool defer, bool whole) {
    if (!state_.opened) return ErrorCode::None;
    if (const ErrorCode changed = CheckFile(); changed != ErrorCode::None) return changed;
    // Before the start is the start.
    if (t < 0.0) t = 0.0;
    // The entry before t, when the test for reading on asked for it.
    std::optional<EntryAnswer> before;
    // A picture that an exact seek or a skip cut short is never whole again.
    const bool cutHoldsTime = whole && pending_ && pendingCut_ && t < pendingEnd_;
    if (rule.exact && !cutHoldsTime && ReadsOn(t, rule, &before)) {
        const ErrorCode due = PrimeIfDue();
        return LastFailure(due, SkipTo(t, whole));
    }
    const ErrorCode moved = before ? RepositionAt(*before) : Reposition(t, rule.side);
    if (moved != ErrorCode::None) {
        // Nothing moved: the reader stays where it stood, its pending
        // sample included; an exact seek ahead reads on to the time.
        const ErrorCode due = LastFailure(PrimeIfDue(), moved);
        if (rule.exact && t > state_.currentTime) return LastFailure(due, SkipTo(t, whole));
        return due;
    }
    // The reposition replaced any seek still due.
    if (defer) {
        deferred_ = {true, state_.compressedMode, rule.exact, t};
        return ErrorCode::None;
    }
    ErrorCode failure = PrimeAfterSeek();
    failure = LastFailure(failure, StartWhole());
    if (rule.exact && t > state_.currentTime) failure = LastFailure(failure, SkipTo(t, whole));
    return failure;
}

}  // namespace QETDelivery
