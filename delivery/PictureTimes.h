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

#include "media/CodedPictureInfo.h"
#include "syntax/DisplayClock.h"
#include "syntax/FrameRate.h"
#include "syntax/HeaderFields.h"

namespace QETDelivery {

class CPictureTimes {
public:
    // A restart at an entry of time entryMs; firstEntry: the stream's first
    // entry.  fromFileStart: a restart at the file's first byte without an
    // entry; the first picture shown is then the one at entryMs.
    void Reset(double entryMs, bool firstEntry, bool fromFileStart = false);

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

    // Start and end of the k-th compressed frame since the reset (stream order).
    void CodedFrameTimes(std::uint64_t k, double* start, double* end) const;

private:
    double Ms(std::int64_t ticksFromAnchor) const;
    void LearnRate(double frameDuration);

    QETSyntax::DisplayClock clock_;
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
