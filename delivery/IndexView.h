// The questions the frame pump asks of the open file's index.  The reader
// answers them from its indexer (and answers "none" while it has none); the
// delivery tests answer them from a fake.  Every call runs with the reader's
// object lock held; the index does not change while it is complete.
#pragma once

#include <cstdint>
#include <vector>

namespace QETDelivery {

// The index's first and last entries.
struct EntryBounds {
    std::int64_t firstOffset = -1;
    std::int64_t lastOffset = -1;
    double lastPts = 0.0;
};

// Each entry's span: from its time to the next entry's (the last to the end
// of the timeline), in ms and in pictures.
struct EntrySpanTable {
    std::vector<double> ms;
    std::vector<std::int64_t> pictures;
};

class IIndexView {
public:
    virtual ~IIndexView() = default;

    // Repositioning waits for a complete index.
    virtual bool IsComplete() = 0;
    // Byte offset of the entry before t (t from the first entry's time), or
    // of the first entry at or after t, with its presentation time as the
    // index holds it; -1 when there is none.
    virtual std::int64_t EntryBefore(double t, double* pts) = 0;
    virtual std::int64_t EntryAtOrAfter(double t, double* pts) = 0;
    // False when the index has no entries.
    virtual bool Bounds(EntryBounds* out) = 0;
    // The position of the entry at `offset` in the index, or -1.
    virtual std::int64_t EntryPosition(std::int64_t offset) = 0;
    // Byte offset and presentation time of entry i; -1 when there is none.
    virtual std::int64_t EntryAt(std::int64_t i, double* pts) = 0;

    // Picture number of the entry at offset and the stream's picture count;
    // false when the index has no picture numbers for it.
    virtual bool EntryPictureNumber(std::int64_t offset, std::int64_t* number, std::int64_t* count) = 0;
    // Offset and presentation time of the entry holding picture n, with that
    // entry's own picture number; -1 when there is none.
    virtual std::int64_t EntryOfPicture(std::int64_t n, double* pts, std::int64_t* entryNumber) = 0;
    // Fills out (emptied first); false without entries or picture numbers.
    virtual bool Spans(EntrySpanTable* out) = 0;
};

}  // namespace QETDelivery
