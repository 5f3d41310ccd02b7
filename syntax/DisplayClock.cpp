/*
 * Assigns each coded picture a serial in stream order and a start tick and number in display
 * order. OnPicture records non-reference pictures at once and holds a reference until ShowHeld;
 * frames I, P, B of 4 ticks start at 0, 8 and 4.
 */
#include "syntax/DisplayClock.h"

namespace QETSyntax {

void DisplayClock::Record(std::uint64_t serial, std::int64_t start, std::int64_t ticks, bool counted) {
    // A picture overwrites the one 128 serials older, so lookups compare the stored serial.
    recent_[serial % kRecent] = {serial, start, ticks, shown_, counted};
    if (counted) ++shown_;
}

std::uint64_t DisplayClock::OnPicture(bool reference, bool field, std::int64_t ticks, bool counted) {
    if (!counted) ticks = 0;
    if (secondFieldDue_ && field) {
        secondFieldDue_ = false;
        if (openHeld_) {
            // A lost or uncounted first field stays at zero ticks.
            if (hasHeld_ && held_.serial == openSerial_ && held_.counted) held_.ticks += ticks;
        } else {
            Shown& shown = recent_[openSerial_ % kRecent];
            if (shown.serial == openSerial_ && shown.counted) {
                shown.ticks += ticks;
                // The first field was the latest picture shown, so the clock's end moves with its
                // length.
                now_ += ticks;
            }
        }
        return openSerial_;
    }
    const std::uint64_t serial = nextSerial_++;
    if (reference) {
        // Must run before held_ is overwritten, and before the pairing state is set below, which
        // it may clear.
        ShowHeld();
        hasHeld_ = true;
        held_ = {serial, 0, ticks, 0, counted};
    } else {
        Record(serial, now_, ticks, counted);
        now_ += ticks;
    }
    secondFieldDue_ = field;
    openSerial_ = serial;
    openHeld_ = reference;
    return serial;
}

void DisplayClock::ShowHeld() {
    if (!hasHeld_) return;
    Record(held_.serial, now_, held_.ticks, held_.counted);
    now_ += held_.ticks;
    hasHeld_ = false;
    // Once the held first field is shown, a later field starts a new picture.
    if (openHeld_) openHeld_ = false, secondFieldDue_ = false;
}

bool DisplayClock::NumberOf(std::uint64_t serial, std::uint64_t* number) const {
    const Shown& shown = recent_[serial % kRecent];
    if (shown.serial != serial || (hasHeld_ && held_.serial == serial)) return false;
    *number = shown.number;
    return true;
}

bool DisplayClock::Find(std::uint64_t serial, std::int64_t* start, std::int64_t* ticks) const {
    // The start is provisional: B-pictures shown meanwhile push it back.
    if (hasHeld_ && held_.serial == serial) {
        *start = now_;
        *ticks = held_.ticks;
        return true;
    }
    const Shown& shown = recent_[serial % kRecent];
    if (shown.serial != serial) return false;
    *start = shown.start;
    *ticks = shown.ticks;
    return true;
}

}  // namespace QETSyntax
