// Whether a settings document's index serves an opening's pulldown request.
// Modes by their tags: empty (or "coded") for coded, "honour", "film"; an
// opening may also ask for "auto", which a document serves when its mode is
// the one its facts call for, or, without facts (an older document), in
// whatever mode it was built.
#pragma once

#include <string>
#include <string_view>

#include "index/StreamFacts.h"

namespace NM2VSettings {

// Empty when the document serves the opening, else why not.  facts: the
// document's, null when it has none.
std::string PulldownRefusal(std::string_view documentMode, std::string_view asked, const QETIndex::StreamFacts* facts);

}  // namespace NM2VSettings
