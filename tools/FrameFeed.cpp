#include "tools/FrameFeed.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <vector>

#include "hostkit/ErrorDescription.h"
#include "hostkit/OrderedParts.h"
#include "hostkit/PartReaders.h"
#include "hostkit/PicturePartPlan.h"
#include "tools/Cli.h"

namespace qetm2v {

namespace {

// Decoded pictures the parts in flight may hold together, at most (a part
// holds one entry at least, whatever its size).
constexpr std::int64_t kBudgetBytes = std::int64_t(1) << 30;

// Parts in flight: one per reader and two more, so that a reader done with
// its part finds the next one free while the consumer catches up.
std::size_t WindowOf(std::size_t jobs) { return jobs + 2; }

struct Reading {
    ComPtr<Im2vFile3> reader;
    ComPtr<IQETm2vPictureAccess> access;
    ComPtr<IQETm2vContainerInspect> container;

    const PrepareFrame* prepare;

    Reading(Im2vFile3* r, const PrepareFrame* p) : reader(r), prepare(p) {
        r->QueryInterface(IID_IQETm2vPictureAccess, access.put_void());
        r->QueryInterface(IID_IQETm2vContainerInspect, container.put_void());
    }

    // One step of sequential reading: false at endMs or the end of the stream.
    bool Read(double endMs, FedFrame* f) {
        reader->get_videoCurrentTime(&f->timeMs);
        if (f->timeMs >= endMs) return false;
        f->number = -1;
        f->pictureStartMs = f->timeMs;
        if (!access || access->GetNextPicture(&f->number, &f->pictureStartMs) != S_OK) {
            f->number = -1;
            f->pictureStartMs = f->timeMs;
        }
        f->video = nullptr;
        reader->ReadVideo(f->video.put());
        if (!f->video) return false;
        if (!container || container->get_LastPts(&f->pts) != S_OK) f->pts = -1;
        if (*prepare) f->payload = (*prepare)(&f->video);
        return true;
    }
};

}  // namespace

class FrameFeed::Parts {
public:
    struct Item {
        FedFrame frame;
        std::size_t part = 0;
    };

    Parts(Im2vFile3* first, QETHostKit::ReaderRecipe recipe, std::vector<QETHostKit::PicturePart> plan,
          std::size_t jobs, double endMs, const PrepareFrame* prepare)
        : recipe_(std::move(recipe)),
          plan_(std::move(plan)),
          endMs_(endMs),
          prepare_(prepare),
          first_(first),
          readings_(jobs),
          run_(plan_.size(), jobs, WindowOf(jobs),
               [this](std::size_t worker, std::size_t part, const auto& emit) { RunPart(worker, part, emit); }) {}

    bool Next(FedFrame* frame) {
        std::optional<Item> item = run_.Next();
        if (!item || item->part > stopAfter_.load()) return false;
        *frame = std::move(item->frame);
        return true;
    }

    std::string Failure() {
        std::lock_guard<std::mutex> lock(failureMutex_);
        return failure_;
    }

private:
    void StopAfter(std::size_t part) {
        std::size_t now = stopAfter_.load();
        while (part < now && !stopAfter_.compare_exchange_weak(now, part)) {
        }
    }

    void RunPart(std::size_t worker, std::size_t part, const std::function<bool(Item)>& emit) {
        if (part > stopAfter_.load()) return;
        const QETHostKit::PicturePart range = plan_[part];
        std::optional<Reading>& reading = part == 0 ? firstReading_ : readings_[worker];
        if (part == 0) {
            reading.emplace(first_, prepare_);
        } else {
            if (!reading) {
                ComPtr<Im2vFile3> reader;
                if (const HRESULT hr = QETHostKit::OpenFromRecipe(recipe_, &reader); FAILED(hr)) {
                    std::lock_guard<std::mutex> lock(failureMutex_);
                    failure_ = qetcli::HResultHex(hr) + " " + QETHostKit::TakeErrorDescription();
                    StopAfter(part - 1);
                    return;
                }
                reading.emplace(reader.get(), prepare_);
            }
            if (!reading->access || reading->access->SeekPicture(range.begin) != S_OK) {
                QETHostKit::TakeErrorDescription();
                StopAfter(part - 1);
                return;
            }
        }
        for (;;) {
            LONGLONG number = -1;
            DOUBLE start = 0;
            if (reading->access && reading->access->GetNextPicture(&number, &start) == S_OK && number >= range.end)
                return;
            Item item;
            item.part = part;
            if (!reading->Read(endMs_, &item.frame)) {
                // The run ends here, as sequential reading would.
                StopAfter(part);
                return;
            }
            if (!emit(std::move(item))) return;
        }
    }

    const QETHostKit::ReaderRecipe recipe_;
    const std::vector<QETHostKit::PicturePart> plan_;
    const double endMs_;
    const PrepareFrame* prepare_;
    Im2vFile3* first_;
    std::optional<Reading> firstReading_;
    std::vector<std::optional<Reading>> readings_;  // one per worker, opened on first use
    std::atomic<std::size_t> stopAfter_{std::numeric_limits<std::size_t>::max()};
    std::mutex failureMutex_;
    std::string failure_;
    QETHostKit::OrderedParts<Item> run_;  // last: its workers use the rest
};

FrameFeed::FrameFeed(Im2vFile3* first, const std::string& path, std::size_t jobs, std::uint64_t limit, double endMs,
                     std::int64_t pictureBytes, PrepareFrame prepare)
    : first_(first), endMs_(endMs), prepare_(std::move(prepare)) {
    if (jobs <= 1) return;
    std::vector<QETHostKit::PartEntry> entries;
    std::int64_t count = -1;
    QETHostKit::ReaderRecipe recipe;
    ComPtr<IQETm2vPictureAccess> access;
    LONGLONG begin = -1;
    DOUBLE start = 0;
    if (QETHostKit::ReadPartEntries(first, &entries, &count) != S_OK || entries.empty() ||
        FAILED(first->QueryInterface(IID_IQETm2vPictureAccess, access.put_void())) || !access ||
        access->GetNextPicture(&begin, &start) != S_OK || begin < 0 ||
        FAILED(QETHostKit::ReadRecipe(first, path, &recipe)))
        return;
    // Compressed frames come in coding order, which picture numbers do not
    // follow: one reader alone.
    if (recipe.compressed) return;
    std::int64_t end = count;
    if (limit < static_cast<std::uint64_t>(end - begin)) end = begin + static_cast<std::int64_t>(limit);
    if (std::isfinite(endMs)) {
        // The entry after the first one at or past the end: the parts read no
        // further than that, and stop on the time itself.
        auto past = std::find_if(entries.begin(), entries.end(),
                                 [&](const QETHostKit::PartEntry& e) { return e.timeMs >= endMs; });
        if (past != entries.end() && std::next(past) != entries.end()) end = std::min(end, std::next(past)->picture);
    }
    if (end - begin < 2) return;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const std::int64_t endOffset = error ? entries.back().offset : static_cast<std::int64_t>(size);
    const std::size_t wanted = QETHostKit::PartCountFor(end - begin, jobs, WindowOf(jobs), pictureBytes, kBudgetBytes);
    std::vector<QETHostKit::PicturePart> plan =
        QETHostKit::PlanPictureParts(entries, count, endOffset, begin, end, wanted);
    if (plan.size() < 2) return;
    jobs = std::min(jobs, plan.size());
    parts_ = std::make_unique<Parts>(first, std::move(recipe), std::move(plan), jobs, endMs, &prepare_);
}

FrameFeed::~FrameFeed() = default;

bool FrameFeed::Next(FedFrame* frame) {
    if (!parts_) return Reading(first_, &prepare_).Read(endMs_, frame);
    if (parts_->Next(frame)) return true;
    Finish();
    return false;
}

void FrameFeed::Finish() {
    if (!parts_) return;
    failure_ = parts_->Failure();
    parts_.reset();
}

}  // namespace qetm2v
