/*
 * Turns the reader's numeric index source into a word, and joins that word with a reason, if there
 * is one, for display.
 */
#include "tools/IndexSource.h"

namespace qetm2v {

IndexSourceFacts ReadIndexSource(IQETm2vIndexInspect* inspect) {
    IndexSourceFacts facts;
    // Stands when inspect is null, so that case reads as none, as does a value the switch does not
    // know.
    LONG source = QET_INDEX_NONE;
    if (inspect) inspect->get_IndexSource(&source);
    switch (source) {
        case QET_INDEX_SCANNED:
            facts.source = "scanned";
            break;
        case QET_INDEX_ATTACHED:
            facts.source = "attached";
            break;
        case QET_INDEX_RESTORED:
            facts.source = "restored";
            break;
        default:
            facts.source = "none";
            break;
    }
    return facts;
}

std::string IndexSourceText(const IndexSourceFacts& facts) {
    return facts.reason.empty() ? facts.source : facts.source + " (" + facts.reason + ")";
}

}  // namespace qetm2v
