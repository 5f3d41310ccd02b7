/*
 * Cuts a picture range at index entries so that the parts hold about equal coded bytes, and works
 * out how many parts and decoder threads to use. The planner turns picture numbers into estimated
 * byte positions, sets evenly spaced byte targets and takes the nearest free entry for each.
 */
#include "hostkit/PicturePartPlan.h"

#include <algorithm>
#include <cmath>

namespace QETHostKit {

namespace {

// Bytes before picture x, the stretch of each entry spread evenly over its
// pictures.
class ByteScale {
public:
    ByteScale(const std::vector<PartEntry>& entries, std::int64_t pictureCount, std::int64_t endOffset)
        : entries_(entries), pictureCount_(pictureCount), endOffset_(endOffset) {}

    // With entries at picture 10, byte 1000 and picture 20, byte 3000, picture 15 comes to byte
    // 2000. Pictures before the first entry get its offset, and without entries each picture
    // counts as one byte.
    double At(std::int64_t x) const {
        if (entries_.empty()) return static_cast<double>(x);
        auto after = std::upper_bound(entries_.begin(), entries_.end(), x,
                                      [](std::int64_t v, const PartEntry& e) { return v < e.picture; });
        if (after == entries_.begin()) return static_cast<double>(entries_.front().offset);
        const PartEntry& e = *std::prev(after);
        const std::int64_t nextPicture = after == entries_.end() ? pictureCount_ : after->picture;
        const std::int64_t nextOffset = after == entries_.end() ? endOffset_ : after->offset;
        // Avoids dividing by zero when the entry covers no pictures.
        if (nextPicture <= e.picture) return static_cast<double>(e.offset);
        const double share = static_cast<double>(std::min(x, nextPicture) - e.picture) / (nextPicture - e.picture);
        return e.offset + share * static_cast<double>(std::max<std::int64_t>(nextOffset - e.offset, 0));
    }

private:
    // Held by reference, so the entries must outlive the scale.
    const std::vector<PartEntry>& entries_;
    std::int64_t pictureCount_;
    std::int64_t endOffset_;
};

}  // namespace

std::vector<PicturePart> PlanPictureParts(const std::vector<PartEntry>& entries, std::int64_t pictureCount,
                                          std::int64_t endOffset, std::int64_t begin, std::int64_t end,
                                          std::size_t parts) {
    if (end <= begin) return {};
    std::vector<std::int64_t> cuts;
    // Cuts lie strictly inside the range and rise strictly, so no part comes out empty.
    for (const PartEntry& e : entries)
        if (e.picture > begin && e.picture < end && (cuts.empty() || cuts.back() < e.picture))
            cuts.push_back(e.picture);
    const ByteScale bytes(entries, pictureCount, endOffset);
    const double from = bytes.At(begin), span = bytes.At(end) - from;
    std::vector<PicturePart> plan;
    std::int64_t at = begin;
    std::size_t next = 0;  // first cut still free
    for (std::size_t k = 1; k < parts && next < cuts.size(); ++k) {
        const double target = from + span * static_cast<double>(k) / static_cast<double>(parts);
        // The free cut nearest the target.
        std::size_t best = next;
        // Ties go to the later cut, which also steps over cuts at equal bytes.
        while (best + 1 < cuts.size() &&
               std::abs(bytes.At(cuts[best + 1]) - target) <= std::abs(bytes.At(cuts[best]) - target))
            ++best;
        plan.push_back({at, cuts[best]});
        at = cuts[best];
        // Each cut serves once; when they run out, there are fewer parts than asked for.
        next = best + 1;
    }
    plan.push_back({at, end});
    return plan;
}

std::size_t PartCountFor(std::int64_t pictures, std::size_t jobs, std::size_t window, std::int64_t pictureBytes,
                         std::int64_t budgetBytes) {
    jobs = std::max<std::size_t>(jobs, 1);
    if (pictures <= 0 || pictureBytes <= 0 || budgetBytes <= 0) return jobs;
    // With a budget of 600, a window of 6 and pictures of 10 bytes, a part may hold 10 pictures,
    // so 95 pictures want 10 parts. The floor of 1.0 stops at one picture per part.
    const double perPart =
        std::max(1.0, static_cast<double>(budgetBytes) /
                          (static_cast<double>(std::max<std::size_t>(window, 1)) * static_cast<double>(pictureBytes)));
    return std::max(jobs, static_cast<std::size_t>(std::ceil(static_cast<double>(pictures) / perPart)));
}

int DecoderThreadsPerPart(std::size_t jobs, unsigned cores) {
    if (jobs == 0) return 1;
    // 16 cores over 6 jobs give 2 threads each; 4 over 6 would give 0 and is raised to 1.
    return static_cast<int>(std::max<std::size_t>(1, cores / jobs));
}

}  // namespace QETHostKit
