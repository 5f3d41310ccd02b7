// The times of the pictures the pump delivers after a reposition.
//
// The pump restarts at an entry whose time the index holds: the time of the
// first picture a decoder starting there delivers (its intra picture, or, at
// the stream's first entry in a closed group, the leading B-picture before
// it).  From there every picture's start and end are counted in ticks of the
// same display clock the index scan runs, and turned into milliseconds from
// the count, never summed: a picture has the same time whichever entry the
// pump started from.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "media/CodedPictureInfo.h"
#include "syntax/DisplayClock.h"
#include "syntax/FrameRate.h"
#include "syntax/HeaderFields.h"
#include "syntax/Pulldown.h"

namespace QETDelivery {

class CPictureTimes {
public:
    // A restart at an entry of time entryMs; firstEntry: the stream's first
    // entry.  fromFileStart: a restart at the file's first byte without an
    // entry; the first picture shown is then the one at entryMs.
    // entryIndex: the entry's position in the index (-1 from the file start).
    void Reset(double entryMs, bool firstEntry, bool fromFileStart = false, std::int64_t entryIndex = -1);
    // How long pictures last; the index the pump follows was built the same way.
    void SetPulldown(QETSyntax::PulldownMode mode) { pulldown_ = mode; }
    // Film mode: the index's entry spans, from which each span's decision is
    // read back (see Pulldown.h).
    void SetEntrySpans(std::vector<double> ms, std::vector<std::int64_t> pictures) {
        spanMs_ = std::move(ms);
        spanPictures_ = std::move(pictures);
    }

    // One compressed frame in stream order, of the given duration (ms).
    // Returns the serial of the picture it belongs to; *discard is set for a
    // B-picture before the entry's time that the decoder must pass over.
    std::uint64_t OnFrame(const QETMedia::CodedPictureInfo& info, double frameDuration, bool* discard);
    void OnSequenceEnd() { clock_.OnSequenceEnd(); }
    void OnEndOfStream() { clock_.ShowHeld(); }

    // Start and end (ms) of a shown picture by serial; false when unknown.
    bool TimesOf(std::uint64_t serial, double* start, double* end);
    // ... and the same for a B-picture frame that has just arrived, which is
    // shown at once: false when it is a field or not a B-picture.
    bool TimesOfArrivedB(std::uint64_t serial, double* start, double* end);

    // The display number of a shown picture by serial (0 for the first shown
    // since the reset); false while it is held, or when unknown.
    bool NumberOf(std::uint64_t serial, std::uint64_t* number) const { return clock_.NumberOf(serial, number); }
    // Pictures shown since the reset.
    std::uint64_t ShownCount() const { return clock_.ShownCount(); }

    // Start and end of the k-th compressed frame since the reset (stream order).
    void CodedFrameTimes(std::uint64_t k, double* start, double* end) const;

private:
    double Ms(std::int64_t ticksFromAnchor) const;
    bool FilmSpan(std::int64_t span) const;
    std::int64_t FilmModeTicks(const QETMedia::CodedPictureInfo& info, bool secondField,
                               const QETSyntax::PictureFlags& flags);
    void LearnRate(double frameDuration);

    QETSyntax::DisplayClock clock_;
    QETSyntax::PulldownMode pulldown_ = QETSyntax::PulldownMode::Coded;
    // progressive_sequence of the sequence the frames belong to.
    bool progressiveSequence_ = false;
    // Ticks of the compressed frames since the reset, and of the last one.
    std::int64_t codedTicks_ = 0;
    std::int64_t lastCodedTicks_ = 0;
    std::uint64_t codedFrames_ = 0;
    // Film mode: the entry spans, the entry the last entry picture opened,
    // whether B-pictures now lead the next entry's intra picture (shown in
    // the span before), whether the stream's first entry's group is closed
    // (its leading pictures are then its own), and the span of the open
    // first field.
    std::vector<double> spanMs_;
    std::vector<std::int64_t> spanPictures_;
    std::int64_t entry_ = -1;
    bool leadingPhase_ = false;
    bool firstEntryClosed_ = false;
    std::int64_t openSpan_ = -1;
    double entryMs_ = 0.0;
    bool firstEntry_ = false;
    bool fromFileStart_ = false;

    bool rateKnown_ = false;
    bool exactRate_ = false;
    QETSyntax::FrameRateRatio rate_;
    double frameMs_ = 40.0;
    // entryMs_ as a whole number of ticks from the time base, when it is one.
    bool entryOnTick_ = false;
    std::int64_t entryTicks_ = 0;

    // The anchor: the tick at which the picture at entryMs_ starts.
    bool sawIntra_ = false;
    bool anchorKnown_ = false;
    std::int64_t anchorTick_ = 0;
    std::uint64_t anchorSerial_ = 0;
    // B-pictures after the entry's intra picture, before the next reference.
    bool leading_ = false;
    bool leadingShown_ = false;
    // Pictures the decoder never gives out after it starts afresh.
    QETSyntax::DecoderRestartRule restartRule_;
    bool restartPending_ = false;
    bool leadingLost_ = false;
    bool haveLast_ = false;
    std::uint64_t lastSerial_ = 0;
    bool lastWasFrameB_ = false;
};

}  // namespace QETDelivery
