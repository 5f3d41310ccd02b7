/*
 * Maps pulldown modes to and from their texts and turns a picture's flags into a duration in
 * ticks; nothing here keeps state.
 */
#include "syntax/Pulldown.h"

namespace QETSyntax {

std::optional<PulldownMode> PulldownModeFromName(std::u16string_view name) {
    if (name == u"coded") return PulldownMode::Coded;
    if (name == u"honour") return PulldownMode::Honour;
    if (name == u"film") return PulldownMode::Film;
    return std::nullopt;
}

std::u16string_view PulldownModeName(PulldownMode mode) {
    return mode == PulldownMode::Honour ? u"honour" : mode == PulldownMode::Film ? u"film" : u"coded";
}

std::string_view PulldownTag(PulldownMode mode) {
    return mode == PulldownMode::Honour ? "honour" : mode == PulldownMode::Film ? "film" : "";
}

std::int64_t PictureTicks(PulldownMode mode, const PictureFlags& flags) {
    if (mode == PulldownMode::Coded) return kTicksPerFrame;
    constexpr std::int64_t field = kTicksPerFrame / 2;
    // Tested first, so a field picture ignores the repeat flags. At 4 ticks a frame, a repeated
    // field makes 6, and progressive repeats make 8 or 12.
    if (flags.field) return field;
    if (!flags.repeatFirstField) return kTicksPerFrame;
    if (!flags.progressiveSequence) return kTicksPerFrame + field;
    return flags.topFieldFirst ? 3 * kTicksPerFrame : 2 * kTicksPerFrame;
}

}  // namespace QETSyntax
