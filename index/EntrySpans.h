// Each random-access entry's span: from its time to the next entry's (the
// last to the end of the timeline), in ms and in pictures.  Film mode times
// pictures entry by entry from it.
#pragma once

#include <cstdint>
#include <vector>

namespace QETIndex {

struct EntrySpanTable {
    std::vector<double> ms;
    std::vector<std::int64_t> pictures;
};

}  // namespace QETIndex
