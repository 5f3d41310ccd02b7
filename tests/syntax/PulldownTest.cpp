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
        EXPECT_EQ(PictureTicks(PulldownMode::Honour, c.flags), static_cast<std::int64_t>(c.honourFrames * kTicksPerFrame))
            << c.name;
    }
}

TEST(PulldownMode, NamesRoundTripAndOnlyExactNamesParse) {
    for (PulldownMode mode : {PulldownMode::Coded, PulldownMode::Honour})
        EXPECT_EQ(PulldownModeFromName(PulldownModeName(mode)), mode);
    for (const char16_t* bad : {u"", u"Coded", u"honor", u"film ", u"coded\n"}) EXPECT_FALSE(PulldownModeFromName(bad));
    EXPECT_EQ(PulldownTag(PulldownMode::Coded), "");
    EXPECT_EQ(PulldownTag(PulldownMode::Honour), "honour");
}

}  // namespace
