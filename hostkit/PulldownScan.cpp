/*
 * Measures how regularly repeat_first_field alternates in display order. VisitPictures delivers
 * pictures in file order; they gather in one group until a group start code, or the end of the
 * file, makes flush sort and count them. The previous flag outlives each flush, so the comparison
 * runs on across group borders.
 */
#include "hostkit/PulldownScan.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "hostkit/PictureScan.h"

namespace QETHostKit {

namespace {

struct Shown {
    unsigned temporalReference;
    bool repeat;
};

}  // namespace

bool ScanPulldown(const std::string& path, PulldownFacts* facts) {
    *facts = PulldownFacts();
    // Display order within a group is temporal_reference order; groups
    // follow each other.
    std::vector<Shown> group;
    bool havePrevious = false, previousRepeat = false;
    bool firstFieldOpen = false;
    const auto flush = [&] {
        std::stable_sort(group.begin(), group.end(),
                         [](const Shown& a, const Shown& b) { return a.temporalReference < b.temporalReference; });
        for (const Shown& s : group) {
            ++facts->pictures;
            if (s.repeat) ++facts->repeated;
            // A change of flag is what counts: on, off, on, off gives 3 here and 4 after the
            // correction at the end, a share of 1.0; four equal flags give 0.
            if (havePrevious && s.repeat != previousRepeat) ++facts->inCadence;
            havePrevious = true;
            previousRepeat = s.repeat;
        }
        group.clear();
    };
    const bool read = VisitPictures(
        path, [&](std::uint8_t code, const std::uint8_t* after, std::size_t reach, const PictureCoding& coding) {
            if (code == 0xB8) {
                flush();
                return;
            }
            if (reach < 2) return;
            const bool field = coding.structure != PictureCoding::kFrame;
            // The second field of a pair is the same shown picture.
            if (field && firstFieldOpen) {
                firstFieldOpen = false;
                return;
            }
            firstFieldOpen = field;
            // Ten bits, eight from the first byte and two from the top of the second: 0x01 0x40
            // gives 5.
            const unsigned temporalReference = (static_cast<unsigned>(after[0]) << 2) | (after[1] >> 6);
            group.push_back({temporalReference, !field && coding.repeatFirstField});
        });
    // No group start code follows the last group, so it is counted here.
    flush();
    // The first picture has none before it: it counts with the cadence
    // when the second does.
    if (facts->pictures > 1 && facts->inCadence > 0) ++facts->inCadence;
    return read;
}

std::string PulldownText(const PulldownFacts& facts) {
    if (facts.repeated == 0) return "none";
    char text[96];
    // Exactly half in cadence, such as 50 of 100 pictures, already reads as telecine.
    if (facts.FilmShare() >= 0.5)
        std::snprintf(text, sizeof text, "3:2 soft telecine, %.1f %% film", facts.FilmShare() * 100.0);
    else
        std::snprintf(text, sizeof text, "repeat_first_field on %ld pictures, %.1f %% film", facts.repeated,
                      facts.FilmShare() * 100.0);
    return text;
}

}  // namespace QETHostKit
