#include "tools/FrameFeed.h"

#include <malloc.h>

namespace qetm2v {

FrameFeed::FrameFeed(Im2vFile3* first, const std::string& path, const std::string& askedPulldown, std::size_t jobs,
                     std::uint64_t limit, double endMs, std::int64_t pictureBytes, QETHostKit::PreparePicture prepare)
    : first_(first), endMs_(endMs), prepare_(prepare) {
    ComPtr<IQETm2vPictureAccess> access;
    LONGLONG begin = -1;
    DOUBLE start = 0;
    if (jobs <= 1 || FAILED(first->QueryInterface(IID_IQETm2vPictureAccess, access.put_void())) || !access ||
        access->GetNextPicture(&begin, &start) != S_OK)
        return;
    // The pictures the parts hold while they wait come from the allocator's
    // arenas instead of a mapping each (above 128 KiB by default): a new
    // mapping merges into its neighbours and holds up every other thread's
    // page faults meanwhile.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    QETHostKit::PictureParts::Options options;
    options.jobs = jobs;
    options.begin = begin;
    options.limit = limit;
    options.endMs = endMs;
    options.pictureBytes = pictureBytes;
    options.firstReadsFirstPart = true;
    options.pulldown = askedPulldown;
    options.prepare = std::move(prepare);
    parts_ = QETHostKit::PictureParts::Start(first, path, std::move(options));
}

bool FrameFeed::Next(QETHostKit::PartPicture* frame) {
    if (!parts_) {
        if (QETHostKit::ReadPartPicture(first_, endMs_, prepare_, frame)) return true;
        failure_ = frame->failure;
        return false;
    }
    if (parts_->Next(frame)) return true;
    Finish();
    return false;
}

void FrameFeed::Finish() {
    if (!parts_) return;
    failure_ = parts_->Failure();
    partDamage_ = parts_->Damage();
    parts_.reset();
}

}  // namespace qetm2v
