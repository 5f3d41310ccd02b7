// A range of pictures cut into parts for readers that decode them side by
// side: each part begins at a random-access entry (so its reader starts
// there without decoding what lies before), and the parts hold about equal
// coded bytes.  Pure arithmetic on the index's entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QETHostKit {

// An entry: the number of the first picture delivered from it, the byte
// offset where it begins and its time on the reader's timeline.
struct PartEntry {
    std::int64_t picture = 0;
    std::int64_t offset = 0;
    double timeMs = 0;
};

// Pictures [begin, end).
struct PicturePart {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    bool operator==(const PicturePart&) const = default;
};

// [begin, end) cut at entries into at most `parts` parts of about equal
// bytes, in order; fewer when there are fewer entries inside the range, one
// when parts is 0 or 1, none when the range is empty.  entries: ascending by
// picture; pictureCount and endOffset close the last entry's stretch.  The
// bytes of a stretch are taken to be spread evenly over its pictures.
std::vector<PicturePart> PlanPictureParts(const std::vector<PartEntry>& entries, std::int64_t pictureCount,
                                          std::int64_t endOffset, std::int64_t begin, std::int64_t end,
                                          std::size_t parts);

// How many parts a range of `pictures` wants so that `window` parts in flight
// hold at most budgetBytes of pictures of pictureBytes each: at least jobs.
std::size_t PartCountFor(std::int64_t pictures, std::size_t jobs, std::size_t window, std::int64_t pictureBytes,
                         std::int64_t budgetBytes);

// Slice threads for each of `jobs` decoders sharing `cores`: at least 1.
int DecoderThreadsPerPart(std::size_t jobs, unsigned cores);

}  // namespace QETHostKit
