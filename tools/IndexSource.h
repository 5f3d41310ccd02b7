// How the open file's index was obtained, in the words info prints and the
// JSON value index_source.
#pragma once

#include <string>

#include "QETm2vFile3.h"

namespace qetm2v {

struct IndexSourceFacts {
    std::string source;  // none, scanned, attached, restored
    // Why the index is this reader's own or a document was refused, when the
    // reader tells; empty otherwise.
    std::string reason;
};

IndexSourceFacts ReadIndexSource(IQETm2vIndexInspect* inspect);

// "scanned", or "scanned (REASON)".
std::string IndexSourceText(const IndexSourceFacts& facts);

}  // namespace qetm2v
