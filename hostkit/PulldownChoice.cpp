/*
 * Compares the whole text, case included, with four pulldown values; nothing is trimmed or matched
 * by prefix.
 */
#include "hostkit/PulldownChoice.h"

namespace QETHostKit {

bool IsPulldownMode(std::string_view text) {
    return text == qetparam::kPulldownCoded.Text() || text == qetparam::kPulldownHonour.Text() ||
           text == qetparam::kPulldownFilm.Text() || text == qetparam::kPulldownAuto.Text();
}

}  // namespace QETHostKit
