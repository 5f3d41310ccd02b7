/*
 * Turns the stream-order arrival of compressed frames after a reposition into start and end times
 * in milliseconds. Reset comes first. OnFrame then takes each frame, works out its ticks from the
 * pulldown mode and the entry spans, and feeds the display clock. TimesOf reads a picture's tick
 * position back from that clock and measures it from the anchor, the tick that stands for the
 * entry's time. CodedFrameTimes keeps a separate count in stream order that ignores display order.
 */
#include "delivery/PictureTimes.h"

#include <cmath>

#include "syntax/HeaderFields.h"

namespace QETDelivery {

using QETSyntax::kTicksPerFrame;

void CPictureTimes::Reset(double entryMs, bool firstEntry, bool fromFileStart, std::int64_t entryIndex) {
    clock_.Reset();
    // One below the entry, because FilmModeTicks increments entry_ when the entry's own intra
    // picture arrives. A restart at entry 5 stores 4 and that picture makes it 5.
    entry_ = fromFileStart ? -1 : entryIndex - 1;
    leadingPhase_ = false;
    firstEntryClosed_ = false;
    openSpan_ = -1;
    progressiveSequence_ = false;
    codedTicks_ = 0;
    lastCodedTicks_ = 0;
    codedFrames_ = 0;
    entryMs_ = entryMs;
    firstEntry_ = firstEntry;
    fromFileStart_ = fromFileStart;
    rateKnown_ = false;
    entryOnTick_ = false;
    sawIntra_ = false;
    anchorKnown_ = false;
    anchorTick_ = 0;
    leading_ = false;
    leadingShown_ = false;
    lastWasFrameB_ = false;
    haveLast_ = false;
    restartRule_ = QETSyntax::DecoderRestartRule();
    restartPending_ = false;
    leadingLost_ = false;
}

// The first positive duration after a reset fixes the rate; later ones are ignored. The negated
// comparison also turns away NaN.
void CPictureTimes::LearnRate(double frameDuration) {
    if (rateKnown_ || !(frameDuration > 0.0)) return;
    rateKnown_ = true;
    frameMs_ = frameDuration;
    exactRate_ = QETSyntax::FrameRateRatioForDuration(frameDuration, &rate_);
    if (!exactRate_) return;
    const double ticks = entryMs_ * static_cast<double>(kTicksPerFrame) / frameDuration;
    const double whole = std::nearbyint(ticks);
    // Below 9e15 a double still holds every whole number exactly, and the cast to 64 bits cannot
    // overflow.
    if (std::fabs(whole - ticks) < 1e-6 && std::fabs(whole) < 9e15) {
        entryTicks_ = static_cast<std::int64_t>(whole);
        entryOnTick_ = QETSyntax::TicksToMs(entryTicks_, rate_.num, rate_.den) - entryMs_ < 1e-6 &&
                       entryMs_ - QETSyntax::TicksToMs(entryTicks_, rate_.num, rate_.den) < 1e-6;
    }
}

// Prefers counting from the time base, so that a picture gets an identical result from any entry.
// If the entry is not on a whole tick, only the distance from it is exact; without an exact ratio
// the frame duration scales the count.
double CPictureTimes::Ms(std::int64_t ticksFromAnchor) const {
    if (exactRate_ && entryOnTick_) return QETSyntax::TicksToMs(entryTicks_ + ticksFromAnchor, rate_.num, rate_.den);
    if (exactRate_) return entryMs_ + QETSyntax::TicksToMs(ticksFromAnchor, rate_.num, rate_.den);
    return entryMs_ + static_cast<double>(ticksFromAnchor) * frameMs_ / static_cast<double>(kTicksPerFrame);
}

std::uint64_t CPictureTimes::OnFrame(const QETMedia::CodedPictureInfo& info, double frameDuration, bool* discard) {
    *discard = false;
    LearnRate(frameDuration);
    const bool reference = info.type != QETSyntax::kPictureTypeB;
    // The same rule as the index scan's, so that lost pictures take no time
    // on either side.
    if (info.hasSequenceHeader) progressiveSequence_ = info.hasSequenceExtension && info.progressiveSequence;
    if (info.hasSequenceHeader && restartRule_.OnSequenceHeader(info.sequenceFields)) {
        clock_.LoseHeld();
        restartPending_ = true;
    }
    // Asked before OnPicture below, which moves the clock on to this picture.
    const bool secondField = haveLast_ && clock_.SecondFieldDue() && info.IsField();
    if (!secondField) {
        if (reference) leadingLost_ = false;
        if (info.type == QETSyntax::kPictureTypeI && restartPending_) {
            restartPending_ = false;
            leadingLost_ = info.OpenGroup();
        }
    }
    const bool shown = reference || !leadingLost_;
    QETSyntax::PictureFlags flags;
    flags.field = info.IsField();
    flags.repeatFirstField = info.repeatFirstField;
    flags.topFieldFirst = info.topFieldFirst;
    flags.progressiveSequence = progressiveSequence_;
    const std::int64_t ticks = pulldown_ == QETSyntax::PulldownMode::Film ? FilmModeTicks(info, secondField, flags)
                                                                          : QETSyntax::PictureTicks(pulldown_, flags);
    // codedTicks_ is the start of the newest frame, so the previous length is added only now. With
    // lengths 4 and then 6, the second frame runs from 4 to 10.
    codedTicks_ += lastCodedTicks_;
    lastCodedTicks_ = ticks;
    ++codedFrames_;
    const std::uint64_t serial = clock_.OnPicture(reference, info.IsField(), ticks, shown);
    // An unchanged serial means this frame is the second field of the picture before.
    const bool newPicture = !haveLast_ || serial != lastSerial_;
    haveLast_ = true;
    lastSerial_ = serial;
    if (newPicture) lastWasFrameB_ = !reference && !info.IsField();
    if (!newPicture) lastWasFrameB_ = false;

    if (!sawIntra_) {
        if (info.type == QETSyntax::kPictureTypeI && newPicture) {
            sawIntra_ = true;
            leading_ = true;
            // A decoder that starts at the stream's first entry shows a closed
            // group's leading B-pictures: the entry's time is the first of them.
            leadingShown_ = firstEntry_ && !info.OpenGroup();
            if (leadingShown_ || fromFileStart_) {
                anchorKnown_ = true;
                anchorTick_ = clock_.Now();
            } else {
                // The start tick is looked up later, in TimesOf, through this serial.
                anchorSerial_ = serial;
            }
        }
        // Returning here keeps the intra picture from ending its own leading phase in the
        // reference test below.
        return serial;
    }
    if (leading_ && newPicture) {
        if (reference) {
            leading_ = false;
        } else if (!leadingShown_) {
            *discard = true;
        }
    }
    // The second field of a passed-over B-picture goes with its first; the reference test spares
    // the intra picture's own second field.
    if (leading_ && !newPicture && !leadingShown_ && !reference) *discard = true;
    return serial;
}

// Converts the span to ticks and accepts it only within a thousandth of a whole number. At
// 30000/1001, 500.5 ms gives 60 ticks.
bool CPictureTimes::FilmSpan(std::int64_t span) const {
    if (span < 0 || static_cast<std::size_t>(span) >= spanMs_.size() || !rateKnown_) return false;
    const double ticks = exactRate_
                             ? spanMs_[span] * static_cast<double>(rate_.num) / (250.0 * static_cast<double>(rate_.den))
                             : spanMs_[span] * static_cast<double>(kTicksPerFrame) / frameMs_;
    const double whole = std::nearbyint(ticks);
    if (std::fabs(ticks - whole) > 1e-3) return false;
    return QETSyntax::IsFilmSpanInIndex(static_cast<std::int64_t>(whole), spanPictures_[span]);
}

// The span a picture is shown in follows from its arrival: an entry's intra
// picture and what follows it belong to that entry, but the B-pictures right
// after the intra picture are shown before it, in the span before (the
// stream's first entry keeps them when its group is closed: its time is
// theirs).  A second field goes with its first.
std::int64_t CPictureTimes::FilmModeTicks(const QETMedia::CodedPictureInfo& info, bool secondField,
                                          const QETSyntax::PictureFlags& flags) {
    std::int64_t span = openSpan_;
    if (!secondField) {
        const bool reference = info.type != QETSyntax::kPictureTypeB;
        if (info.hasSequenceHeader && info.type == QETSyntax::kPictureTypeI) {
            ++entry_;
            leadingPhase_ = true;
            if (entry_ == 0) firstEntryClosed_ = !info.OpenGroup();
            span = entry_;
        } else if (reference) {
            leadingPhase_ = false;
            span = entry_;
        } else {
            // With entry_ at 5, B-pictures directly after the intra picture count in span 4, and
            // those after the next reference in span 5. An open first group gives -1, which
            // FilmSpan refuses, so the picture's own flags decide.
            span = leadingPhase_ && !(entry_ == 0 && firstEntryClosed_) ? entry_ - 1 : entry_;
        }
        openSpan_ = span;
    }
    return FilmSpan(span) ? QETSyntax::FilmPictureTicks(flags.field, secondField)
                          : QETSyntax::PictureTicks(QETSyntax::PulldownMode::Honour, flags);
}

bool CPictureTimes::TimesOf(std::uint64_t serial, double* start, double* end) {
    std::int64_t s = 0, ticks = 0;
    if (!clock_.Find(serial, &s, &ticks)) return false;
    // Settled by the first successful lookup and then kept until Reset, so all later times share
    // one origin.
    if (!anchorKnown_) {
        std::int64_t a = 0, aTicks = 0;
        if (!clock_.Find(anchorSerial_, &a, &aTicks)) {
            // The first picture out stands for the entry.
            a = s;
        }
        anchorKnown_ = true;
        anchorTick_ = a;
    }
    *start = Ms(s - anchorTick_);
    *end = Ms(s + ticks - anchorTick_);
    return true;
}

bool CPictureTimes::TimesOfArrivedB(std::uint64_t serial, double* start, double* end) {
    // Without a known anchor, TimesOf could take this B-picture's own start as the anchor and
    // shift every later time.
    if (!lastWasFrameB_ || serial != lastSerial_ || !anchorKnown_) return false;
    return TimesOf(serial, start, end);
}

void CPictureTimes::CodedFrameTimes(std::uint64_t k, double* start, double* end) const {
    // Frames in stream order, end to end, each lasting its own ticks (the
    // last one seen is frame k when the pump asks after OnFrame).
    if (pulldown_ != QETSyntax::PulldownMode::Coded && codedFrames_ == k + 1) {
        *start = Ms(codedTicks_);
        *end = Ms(codedTicks_ + lastCodedTicks_);
        return;
    }
    // In Coded mode, or for a frame other than the newest, each frame counts as exactly
    // kTicksPerFrame, measured from the entry's time rather than the anchor.
    const auto ticks = static_cast<std::int64_t>(k) * kTicksPerFrame;
    *start = Ms(ticks);
    *end = Ms(ticks + kTicksPerFrame);
}

}  // namespace QETDelivery
