#include "indexer/StreamFactsCount.h"

#include <algorithm>

#include "syntax/HeaderFields.h"

namespace NM2VIndexer {

using namespace QETSyntax;

void CStreamFactsCount::OnStartCode(const std::uint8_t* at, std::size_t avail) noexcept {
    if (open_) Commit(at, avail);
}

void CStreamFactsCount::OnPicture(const std::uint8_t* at, std::size_t avail) noexcept {
    PictureHeader header;
    open_ = true;
    openShown_ = ReadPictureHeader(at, avail, &header);
    openReference_ = static_cast<std::uint16_t>(header.temporalReference);
}

void CStreamFactsCount::OnGroup() noexcept { Flush(); }

void CStreamFactsCount::Commit(const std::uint8_t* coding, std::size_t avail) noexcept {
    open_ = false;
    PictureCoding fields;
    const bool extended = coding && ReadPictureCoding(coding, avail, &fields);
    bool progressive = true;
    if (extended && !ReadProgressiveFrame(coding, avail, &progressive)) progressive = false;
    const bool field = extended && fields.structure != kFramePicture;
    ++(field ? facts_.codedFields : facts_.codedFrames);
    if (!openShown_) return;
    // The second field of a pair is the picture its first field began.
    if (field && firstFieldOpen_) {
        firstFieldOpen_ = false;
        return;
    }
    firstFieldOpen_ = field;
    ++facts_.pictures;
    // A field pair shows its top field first when its first field is one.
    facts_.topFieldFirst += field ? fields.structure == kTopField : extended && fields.topFieldFirst;
    facts_.progressiveFrame += progressive;
    const bool repeat = !field && extended && fields.repeatFirstField;
    try {
        group_.push_back(static_cast<std::uint16_t>(openReference_ * 2 + (repeat ? 1 : 0)));
    } catch (...) {
        failed_ = true;
    }
}

void CStreamFactsCount::Flush() noexcept {
    // Without room to sort aside, stable_sort sorts in place.
    std::stable_sort(group_.begin(), group_.end(), [](std::uint16_t a, std::uint16_t b) { return a / 2 < b / 2; });
    for (const std::uint16_t shown : group_) {
        const bool repeat = (shown & 1) != 0;
        facts_.repeatFirstField += repeat;
        if (havePrevious_ && repeat != previousRepeat_) ++facts_.inCadence;
        havePrevious_ = true;
        previousRepeat_ = repeat;
    }
    group_.clear();
}

bool CStreamFactsCount::Finish(StreamFacts* facts) noexcept {
    if (open_) Commit(nullptr, 0);
    Flush();
    StreamFacts done = facts_;
    // The first picture has none before it: it counts with the cadence when
    // the second does.
    if (done.pictures > 1 && done.inCadence > 0) ++done.inCadence;
    *facts = done;
    return !failed_;
}

}  // namespace NM2VIndexer
