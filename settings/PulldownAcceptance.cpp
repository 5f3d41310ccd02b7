/*
 * Compares the mode a document's index was built in with the one an opening asks for, and words
 * the refusal when they differ.
 */
#include "settings/PulldownAcceptance.h"

#include "QETm2vFile3/Parameters.h"

namespace NM2VSettings {

namespace {

// Folds the empty mode into "coded", so that a document without a mode serves an opening asking
// for "coded", and the reverse.
std::string ModeName(std::string_view mode) {
    return std::string(mode.empty() ? qetparam::kPulldownCoded.Text() : mode);
}

}  // namespace

std::string PulldownRefusal(std::string_view documentMode, std::string_view asked, const QETIndex::StreamFacts* facts) {
    const std::string built = ModeName(documentMode);
    if (asked == qetparam::kPulldownAuto.Text()) {
        if (!facts) return {};
        const std::string_view called =
            facts->IsFilm() ? qetparam::kPulldownFilm.Text() : qetparam::kPulldownCoded.Text();
        if (built == called) return {};
        return "the document's index was built in pulldown mode \"" + built + "\", the stream's cadence calls for \"" +
               std::string(called) + "\"";
    }
    if (built == ModeName(asked)) return {};
    return "the document's index was built in pulldown mode \"" + built + "\", the opening asks for \"" +
           ModeName(asked) + "\"";
}

}  // namespace NM2VSettings
