#include "hostkit/PulldownChoice.h"

#include "QETm2vFile3/Parameters.h"

namespace QETHostKit {

bool IsPulldownMode(std::string_view text) {
    return text == qetparam::kPulldownCoded.Text() || text == qetparam::kPulldownHonour.Text() ||
           text == qetparam::kPulldownFilm.Text();
}

std::string_view DefaultPulldown(const PulldownFacts& facts) {
    const bool film = facts.repeated > 0 && facts.FilmShare() >= kFilmShare;
    return film ? qetparam::kPulldownFilm.Text() : qetparam::kPulldownCoded.Text();
}

std::string_view DefaultPulldown(const std::string& path) {
    PulldownFacts facts;
    return ScanPulldown(path, &facts) ? DefaultPulldown(facts) : qetparam::kPulldownCoded.Text();
}

}  // namespace QETHostKit
