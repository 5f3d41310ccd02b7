// What the index scan counts of a stream's pictures besides the index itself:
// the coded pictures by structure, and the flags of the pictures shown with
// the 3:2 cadence they make.  They travel with the index (shared storage,
// settings document), so that nobody reads the file again to learn them.
#pragma once

#include <cstdint>

#include "QETm2vFile3/Parameters.h"

namespace QETIndex {

struct StreamFacts {
    // Picture start codes, by the structure their coding extension gives
    // (none: a frame).
    std::int64_t codedFrames = 0;
    std::int64_t codedFields = 0;
    // Pictures shown (a field pair once) and, of them: frame pictures with
    // repeat_first_field; pictures shown top field first (top_field_first,
    // or a field pair whose first field is the top one); pictures with
    // progressive_frame (every MPEG-1 picture); and pictures in cadence,
    // those whose repeat_first_field differs from the picture shown before
    // them in display order (temporal_reference order within each group of
    // pictures), the first counting with the second when any does.
    std::int64_t pictures = 0;
    std::int64_t repeatFirstField = 0;
    std::int64_t topFieldFirst = 0;
    std::int64_t progressiveFrame = 0;
    std::int64_t inCadence = 0;

    // Frames' worth of coded pictures: a field picture counts a half.
    double CodedPictures() const { return static_cast<double>(codedFrames) + static_cast<double>(codedFields) / 2.0; }
    double FilmShare() const {
        return pictures > 0 ? static_cast<double>(inCadence) / static_cast<double>(pictures) : 0.0;
    }
    // The rule of the "auto" pulldown request: 3:2 soft telecine over enough
    // of the stream to be taken for film.
    bool IsFilm() const { return repeatFirstField > 0 && FilmShare() >= qetparam::kPulldownAutoFilmShare; }

    bool operator==(const StreamFacts&) const = default;
};

}  // namespace QETIndex
