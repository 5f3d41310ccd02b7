/*
 * Translates pulldown modes to and from their parameter texts, and turns a picture's flags into
 * display ticks, four to a frame and two to a field.
 */
#include "syntax/Pulldown.h"

#include "QETm2vFile3/Parameters.h"

namespace QETSyntax {

std::optional<PulldownMode> PulldownModeFromName(std::u16string_view name) {
    if (name == qetparam::kPulldownCoded.Wide()) return PulldownMode::Coded;
    if (name == qetparam::kPulldownHonour.Wide()) return PulldownMode::Honour;
    if (name == qetparam::kPulldownFilm.Wide()) return PulldownMode::Film;
    if (name == qetparam::kPulldownAuto.Wide()) return PulldownMode::Auto;
    return std::nullopt;
}

// Coded is the fallback, so a mode without its own branch reads as coded.
std::u16string_view PulldownModeName(PulldownMode mode) {
    return mode == PulldownMode::Honour ? qetparam::kPulldownHonour.Wide()
           : mode == PulldownMode::Film ? qetparam::kPulldownFilm.Wide()
           : mode == PulldownMode::Auto ? qetparam::kPulldownAuto.Wide()
                                        : qetparam::kPulldownCoded.Wide();
}

std::string_view PulldownTag(PulldownMode mode) {
    return mode == PulldownMode::Honour ? qetparam::kPulldownHonour.Text()
           : mode == PulldownMode::Film ? qetparam::kPulldownFilm.Text()
           : mode == PulldownMode::Auto ? qetparam::kPulldownAuto.Text()
                                        : std::string_view();
}

std::int64_t PictureTicks(PulldownMode mode, const PictureFlags& flags) {
    if (mode == PulldownMode::Coded) return kTicksPerFrame;
    constexpr std::int64_t field = kTicksPerFrame / 2;
    // Repeat flags are ignored here; a pair adds up to 2 + 2 = 4 ticks.
    if (flags.field) return field;
    if (!flags.repeatFirstField) return kTicksPerFrame;
    // One extra field gives 4 + 2 = 6 ticks; alternating with 4, that averages the 5 of
    // kFilmTicks.
    if (!flags.progressiveSequence) return kTicksPerFrame + field;
    // Whole frames repeat: 8 ticks for two showings, 12 for three.
    return flags.topFieldFirst ? 3 * kTicksPerFrame : 2 * kTicksPerFrame;
}

}  // namespace QETSyntax
