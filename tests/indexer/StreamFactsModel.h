// A second, deliberately plain count of a stream's facts, to check the scan's
// against: the whole file in memory, every picture start code's coding
// extension looked for among the start codes after it up to its first slice
// (within 256 bytes), each group's shown pictures sorted by temporal
// reference at the next group header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "index/StreamFacts.h"

namespace qet_indexer_test {

struct ModelCoding {
    bool extended = false;
    bool field = false;
    bool topFieldFirst = false;
    bool repeatFirstField = false;
    bool progressiveFrame = true;
};

inline ModelCoding ModelCodingAfter(const std::vector<std::uint8_t>& b, std::size_t from) {
    ModelCoding c;
    const std::size_t end = std::min(b.size(), from + 256);
    for (std::size_t i = from; i + 9 <= end; ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) continue;
        if (b[i + 3] >= 0x01 && b[i + 3] <= 0xAF) break;
        if (b[i + 3] != 0xB5 || (b[i + 4] >> 4) != 8) continue;
        c.extended = true;
        c.field = (b[i + 6] & 3) == 1 || (b[i + 6] & 3) == 2;
        // A field pair: top first when the first field is the top one.
        c.topFieldFirst = c.field ? (b[i + 6] & 3) == 1 : (b[i + 7] & 0x80) != 0;
        c.repeatFirstField = (b[i + 7] & 0x02) != 0;
        c.progressiveFrame = (b[i + 8] & 0x80) != 0;
        break;
    }
    return c;
}

inline QETIndex::StreamFacts ModelFacts(const std::vector<std::uint8_t>& b) {
    QETIndex::StreamFacts f;
    struct Shown {
        unsigned temporalReference;
        bool repeat;
    };
    std::vector<Shown> group;
    bool havePrevious = false, previousRepeat = false, firstFieldOpen = false;
    const auto flush = [&] {
        std::stable_sort(group.begin(), group.end(),
                         [](const Shown& x, const Shown& y) { return x.temporalReference < y.temporalReference; });
        for (const Shown& s : group) {
            f.repeatFirstField += s.repeat;
            if (havePrevious && s.repeat != previousRepeat) ++f.inCadence;
            havePrevious = true;
            previousRepeat = s.repeat;
        }
        group.clear();
    };
    for (std::size_t i = 0; i + 4 <= b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) continue;
        if (b[i + 3] == 0xB8) flush();
        if (b[i + 3] != 0x00) continue;
        const ModelCoding c = ModelCodingAfter(b, i + 4);
        ++(c.field ? f.codedFields : f.codedFrames);
        if (i + 6 > b.size()) continue;
        if (c.field && firstFieldOpen) {
            firstFieldOpen = false;
            continue;
        }
        firstFieldOpen = c.field;
        ++f.pictures;
        f.topFieldFirst += c.topFieldFirst;
        f.progressiveFrame += c.progressiveFrame;
        group.push_back({(unsigned(b[i + 4]) << 2) | (b[i + 5] >> 6), !c.field && c.repeatFirstField});
    }
    flush();
    if (f.pictures > 1 && f.inCadence > 0) ++f.inCadence;
    return f;
}

}  // namespace qet_indexer_test
