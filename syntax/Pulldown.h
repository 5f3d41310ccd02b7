// How long a picture lasts: one frame duration per picture header ("coded"),
// or the fields its flags make the display show ("honour").
//
// In honour mode a frame picture of an interlaced sequence shows two fields,
// three with repeat_first_field; in a progressive sequence repeat_first_field
// shows the frame twice, three times with top_field_first.  A field picture
// shows one field: a field pair lasts one frame, as the decoder gives it out.
// The ticks come from the picture's own flags and its sequence's, so the
// index scan and the frame pump, which both see them as the picture arrives,
// count the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "syntax/DisplayClock.h"

namespace QETSyntax {

enum class PulldownMode { Coded, Honour };

// "coded" / "honour"; nothing for any other text.
std::optional<PulldownMode> PulldownModeFromName(std::u16string_view name);
std::u16string_view PulldownModeName(PulldownMode mode);
// What an index records of its mode: nothing for "coded", whose indexes
// predate the modes, else the mode's name.
std::string_view PulldownTag(PulldownMode mode);

struct PictureFlags {
    bool field = false;
    bool repeatFirstField = false;
    bool topFieldFirst = false;
    bool progressiveSequence = false;
};

std::int64_t PictureTicks(PulldownMode mode, const PictureFlags& flags);

}  // namespace QETSyntax
