// When a decoder shows each coded picture of a stream, in ticks.
//
// Coded pictures arrive in stream order.  A B-picture is shown as soon as it
// is decoded; a reference picture (I, P, D) is held and shown when the next
// reference picture arrives, at a sequence end, or at the end of the stream.
// A field picture that follows a first field is that field's second field:
// the two are shown as one picture lasting the ticks of both.  This is the
// output order of libavcodec's MPEG-1/2 decoder, and the temporal references
// in the stream play no part in it, so damaged or unusual references cannot
// move a picture.
//
// Both the index scan and the frame pump run one, so that the times the index
// records and the times delivered pictures carry come from one rule.
#pragma once

#include <array>
#include <cstdint>

namespace QETSyntax {

// Ticks of one picture header: a quarter of a frame duration each.
constexpr std::int64_t kTicksPerFrame = 4;

class DisplayClock {
public:
    // Forgets every picture; the next one is shown from tick 0.
    void Reset() { *this = DisplayClock(); }

    // One coded picture of `ticks` ticks; returns the serial number of the
    // shown picture it belongs to (a second field returns its first field's).
    // A picture that the decoder will not give out (shown = false) takes
    // neither time nor a number.
    std::uint64_t OnPicture(bool reference, bool field, std::int64_t ticks, bool shown = true);
    // The held reference picture will not be given out.
    void LoseHeld() {
        if (!hasHeld_) return;
        held_.counted = false;
        held_.ticks = 0;
    }
    // A sequence end code, or the end of the stream: the held reference
    // picture is shown now.
    void ShowHeld();
    void OnSequenceEnd() {
        ShowHeld();
        secondFieldDue_ = false;
    }

    // Ticks shown so far: where the next picture shown starts.
    std::int64_t Now() const { return now_; }
    // Pictures shown so far: the number the next picture shown gets.
    std::uint64_t ShownCount() const { return shown_; }

    // Start and length of a recent picture by serial.  A held reference picture
    // not yet shown starts at Now() as things stand (a decoder without reorder
    // delay shows it at once).  False for a serial that is unknown or too old.
    bool Find(std::uint64_t serial, std::int64_t* start, std::int64_t* ticks) const;
    // The number a shown picture got (0 for the first shown since Reset).
    bool NumberOf(std::uint64_t serial, std::uint64_t* number) const;
    bool IsHeld(std::uint64_t serial) const { return hasHeld_ && held_.serial == serial; }
    // The next field picture would be a second field.
    bool SecondFieldDue() const { return secondFieldDue_; }

private:
    struct Shown {
        std::uint64_t serial = ~std::uint64_t(0);
        std::int64_t start = 0;
        std::int64_t ticks = 0;
        std::uint64_t number = 0;
        bool counted = true;
    };
    static constexpr std::size_t kRecent = 128;

    void Record(std::uint64_t serial, std::int64_t start, std::int64_t ticks, bool counted);

    std::int64_t now_ = 0;
    std::uint64_t shown_ = 0;
    std::uint64_t nextSerial_ = 0;
    bool hasHeld_ = false;
    Shown held_;
    // The last picture was a first field; its serial and whether it is held.
    bool secondFieldDue_ = false;
    std::uint64_t openSerial_ = 0;
    bool openHeld_ = false;
    std::array<Shown, kRecent> recent_{};
};

// Milliseconds of a tick count at a frame rate: exact integer arithmetic up to
// one rounding, so that the same count gives the same time on every path.
inline double TicksToMs(std::int64_t ticks, long long rateNum, long long rateDen) {
    return static_cast<double>(ticks * 250 * rateDen) / static_cast<double>(rateNum);
}

}  // namespace QETSyntax
