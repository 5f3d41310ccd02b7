// The questions the frame pump asks of the open file's index.  The reader
// answers them from its indexer (and answers "none" while it has none); the
// delivery tests answer them from a fake.  Every call runs with the reader's
// object lock held; the index does not change while it is complete.  A
// reposition asks one question, whose answer holds all it needs.
#pragma once

#include <cstdint>

#include "index/EntryAnswer.h"
#include "index/EntrySpans.h"

namespace QETDelivery {

using QETIndex::EntryAnswer;
using QETIndex::EntrySide;
using QETIndex::EntrySpanTable;
using QETIndex::IndexEntry;

class IIndexView {
public:
    virtual ~IIndexView() = default;

    // Repositioning waits for a complete index.
    virtual bool IsComplete() = 0;
    // The entry before t (t from the first entry's time), or the first at or
    // after it; none when the index has no entry for t.
    virtual EntryAnswer EntryFor(double t, EntrySide side) = 0;
    // The entry at `position` in the index; none when there is no such entry.
    virtual EntryAnswer EntryAt(std::int64_t position) = 0;
    // The entry holding picture n; none when the index has no picture numbers
    // or no picture n.
    virtual EntryAnswer EntryOfPicture(std::int64_t n) = 0;
    // Fills out (emptied first); false without entries or picture numbers.
    virtual bool Spans(EntrySpanTable* out) = 0;
};

}  // namespace QETDelivery
