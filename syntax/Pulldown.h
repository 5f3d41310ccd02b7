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
//
// Film mode ("film") gives the pictures of a regular 3:2 stretch one film
// frame each: 1.25 frame durations, 1001/24 ms at 29.97, and honour ticks
// elsewhere.  Whether a stretch is regular must be decidable by a pump that
// starts at any entry, so the stretch is an entry span: the pictures shown
// from one entry's time to the next's (see IsFilmSpan).  The scan measures
// each span in honour ticks and puts the entries at film times
// (FilmEntryTicks); a pump reads the decision back from the index: a span
// that lasts exactly 5 ticks a picture is film, any other is honoured.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "syntax/DisplayClock.h"

namespace QETSyntax {

// Auto is a request rather than a mode: the scan that builds the index
// decides for Film or Coded by the stream's cadence, counting honour ticks
// (film mode's) with coded ticks beside them until it knows.  No index and
// no delivery runs in it.
enum class PulldownMode { Coded, Honour, Film, Auto };

// "coded" / "honour" / "film" / "auto"; nothing for any other text.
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

// Ticks of a picture outside film spans (film mode counts honour ticks
// there, and so does the auto request).
std::int64_t PictureTicks(PulldownMode mode, const PictureFlags& flags);

// Ticks of one film frame, and of a field picture in a film span: the first
// field of a pair 3, the second 2.
constexpr std::int64_t kFilmTicks = 5;
inline std::int64_t FilmPictureTicks(bool field, bool secondField) {
    return !field ? kFilmTicks : secondField ? kFilmTicks - 3 : 3;
}

// A span of `pictures` shown pictures lasting `honourTicks` honoured is film
// when its fields average two and a half a picture to within half a field
// over the whole span (3:2 cadence, whatever the phase at its ends), with at
// least three pictures to tell; and always when the average is exact, so
// that a span lasting 5 ticks a picture is film and no other is.
inline bool IsFilmSpan(std::int64_t honourTicks, std::int64_t pictures) {
    if (pictures <= 0) return false;
    const std::int64_t film = kFilmTicks * pictures;
    if (honourTicks == film) return true;
    return pictures >= 3 && honourTicks >= film - 1 && honourTicks <= film + 1;
}
// The same decision read back from a film-mode index, where film spans last
// exactly kFilmTicks a picture and no other span does.
inline bool IsFilmSpanInIndex(std::int64_t ticks, std::int64_t pictures) {
    return pictures > 0 && ticks == kFilmTicks * pictures;
}

}  // namespace QETSyntax
