// Ticks per picture in each pulldown mode, from the flags' definitions: two
// fields a frame, a repeated field a half frame more in an interlaced
// sequence; in a progressive sequence the frame shown twice, or three times
// with top_field_first.
#include <gtest/gtest.h>

#include "syntax/Pulldown.h"

namespace {

using namespace QETSyntax;

struct TicksCase {
    const char* name;
    PictureFlags flags;
    double codedFrames, honourFrames;
};

TEST(PictureTicks, FollowTheFieldsEachPictureDisplays) {
    const TicksCase cases[] = {
        {"interlaced frame", {false, false, false, false}, 1, 1},
        {"interlaced frame, repeat", {false, true, false, false}, 1, 1.5},
        {"interlaced frame, repeat, top first", {false, true, true, false}, 1, 1.5},
        {"field", {true, false, false, false}, 1, 0.5},
        {"field, flags set", {true, true, true, false}, 1, 0.5},
        {"progressive frame", {false, false, true, true}, 1, 1},
        {"progressive frame, repeat", {false, true, false, true}, 1, 2},
        {"progressive frame, repeat, top first", {false, true, true, true}, 1, 3},
    };
    for (const TicksCase& c : cases) {
        EXPECT_EQ(PictureTicks(PulldownMode::Coded, c.flags), static_cast<std::int64_t>(c.codedFrames * kTicksPerFrame))
            << c.name;
        EXPECT_EQ(PictureTicks(PulldownMode::Honour, c.flags),
                  static_cast<std::int64_t>(c.honourFrames * kTicksPerFrame))
            << c.name;
    }
}

TEST(PulldownMode, NamesRoundTripAndOnlyExactNamesParse) {
    for (PulldownMode mode : {PulldownMode::Coded, PulldownMode::Honour, PulldownMode::Film})
        EXPECT_EQ(PulldownModeFromName(PulldownModeName(mode)), mode);
    for (const char16_t* bad : {u"", u"Coded", u"honor", u"film ", u"coded\n"}) EXPECT_FALSE(PulldownModeFromName(bad));
    EXPECT_EQ(PulldownTag(PulldownMode::Coded), "");
    EXPECT_EQ(PulldownTag(PulldownMode::Honour), "honour");
    EXPECT_EQ(PulldownTag(PulldownMode::Film), "film");
}

// Honour ticks of a span against its pictures: 3:2 cadence (6 and 4 by turns,
// either phase, any length from three), not cadence, and the two-picture
// span whose only film reading is the exact one.
TEST(FilmSpan, AcceptsThreeTwoCadenceOfEitherPhaseAndNothingElse) {
    struct Case {
        const char* name;
        std::int64_t ticks, pictures;
        bool film;
    } cases[] = {
        {"15 pictures, 8 repeats", 8 * 6 + 7 * 4, 15, true},
        {"15 pictures, 7 repeats", 7 * 6 + 8 * 4, 15, true},
        {"12 pictures, 6 repeats", 6 * 6 + 6 * 4, 12, true},
        {"3 pictures, 1 repeat", 6 + 4 + 4, 3, true},
        {"2 pictures, 1 repeat", 6 + 4, 2, true},
        {"2 pictures, none", 8, 2, false},
        {"1 picture, repeated", 6, 1, false},
        {"1 picture", 4, 1, false},
        {"15 pictures, none", 15 * 4, 15, false},
        {"15 pictures, 5 repeats", 5 * 6 + 10 * 4, 15, false},
        {"15 pictures, 10 repeats", 10 * 6 + 5 * 4, 15, false},
        {"progressive 3 and 2 frames", 12 + 8, 2, false},
        {"no pictures", 0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFilmSpan(c.ticks, c.pictures), c.film) << c.name;
        // Read back from a film index: a film span lasts 5 ticks a picture,
        // any other keeps its honour ticks and must not read as film.
        const std::int64_t indexed = c.film ? kFilmTicks * c.pictures : c.ticks;
        EXPECT_EQ(IsFilmSpanInIndex(indexed, c.pictures), c.film) << c.name;
    }
    EXPECT_EQ(FilmPictureTicks(false, false), kFilmTicks);
    EXPECT_EQ(FilmPictureTicks(true, false) + FilmPictureTicks(true, true), kFilmTicks);
}

}  // namespace
