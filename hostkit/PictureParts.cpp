#include "hostkit/PictureParts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "hostkit/ErrorDescription.h"
#include "hostkit/OrderedParts.h"
#include "hostkit/PartReaders.h"
#include "hostkit/PicturePartPlan.h"

namespace QETHostKit {

namespace {

// Decoded pictures the parts in flight may hold together, at most (a part
// holds one entry at least, whatever its size).
constexpr std::int64_t kBudgetBytes = std::int64_t(1) << 30;

// Parts in flight: one per reader and two more, so that a reader done with
// its part finds the next one free while the consumer catches up.
std::size_t WindowOf(std::size_t jobs) { return jobs + 2; }

// A reader and the interfaces a run asks it.
struct Reading {
    ComPtr<Im2vFile3> reader;
    ComPtr<IQETm2vPictureAccess> access;

    explicit Reading(Im2vFile3* r) : reader(r) { r->QueryInterface(IID_IQETm2vPictureAccess, access.put_void()); }
};

}  // namespace

bool ReadPartPicture(Im2vFile3* reader, double endMs, const PreparePicture& prepare, PartPicture* p) {
    p->failure.clear();
    const auto failed = [p](HRESULT hr) {
        if (SUCCEEDED(hr)) return false;
        p->failure = TakeFailureText(hr);
        return true;
    };
    reader->get_videoCurrentTime(&p->timeMs);
    if (p->timeMs >= endMs) return false;
    ComPtr<IQETm2vPictureAccess> access;
    reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void());
    const HRESULT next = access ? access->GetNextPicture(&p->number, &p->pictureStartMs) : S_FALSE;
    if (failed(next)) return false;
    if (next != S_OK) {
        p->number = -1;
        p->pictureStartMs = p->timeMs;
    }
    p->video = nullptr;
    if (failed(reader->ReadVideo(p->video.put()))) return false;
    if (!p->video) return false;
    ComPtr<IQETm2vContainerInspect> container;
    reader->QueryInterface(IID_IQETm2vContainerInspect, container.put_void());
    if (!container || container->get_LastPts(&p->pts) != S_OK) p->pts = -1;
    if (prepare) p->payload = prepare(&p->video);
    return true;
}

class PictureParts::Run {
public:
    struct Item {
        PartPicture picture;
        std::size_t part = 0;
    };

    Run(Im2vFile3* first, ReaderRecipe recipe, std::vector<PicturePart> plan, std::size_t jobs, Options options)
        : recipe_(std::move(recipe)),
          plan_(std::move(plan)),
          options_(std::move(options)),
          first_(first),
          readings_(jobs),
          parts_(
              plan_.size(), jobs, WindowOf(jobs),
              [this](std::size_t worker, std::size_t part, const auto& emit) { RunPart(worker, part, emit); },
              [this](std::size_t worker) { Close(worker); }) {}

    bool Next(PartPicture* picture) {
        std::optional<Item> item = parts_.Next();
        if (!item || item->part > stopAfter_.load()) return false;
        *picture = std::move(item->picture);
        return true;
    }

    std::string Failure() {
        std::lock_guard<std::mutex> lock(failureMutex_);
        return failure_;
    }

    DamageTally Damage() {
        parts_.Join();
        std::lock_guard<std::mutex> lock(failureMutex_);
        return damage_;
    }

private:
    void StopAfter(std::size_t part) {
        std::size_t now = stopAfter_.load();
        while (part < now && !stopAfter_.compare_exchange_weak(now, part)) {
        }
    }

    // A worker's reader closes on the worker's thread as it ends, side by
    // side with the others (letting go of a reader's pictures takes a while),
    // its damage tally kept.
    void Close(std::size_t worker) {
        std::optional<Reading>& reading = readings_[worker];
        if (!reading) return;
        const DamageTally damage = ReadDamage(reading->reader.get());
        reading.reset();
        std::lock_guard<std::mutex> lock(failureMutex_);
        damage_ += damage;
    }

    // The reader of a part, positioned at its first picture; nothing when it
    // could not be opened or positioned (the run then ends before the part).
    Reading* Position(std::size_t worker, std::size_t part) {
        if (part == 0 && options_.firstReadsFirstPart) {
            if (!firstReading_) firstReading_.emplace(first_);
            return &*firstReading_;
        }
        std::optional<Reading>& reading = readings_[worker];
        if (!reading) {
            ComPtr<Im2vFile3> reader;
            if (const HRESULT hr = OpenFromRecipe(recipe_, &reader); FAILED(hr)) {
                std::lock_guard<std::mutex> lock(failureMutex_);
                failure_ = TakeFailureText(hr);
                return nullptr;
            }
            reading.emplace(reader.get());
        }
        if (!reading->access || reading->access->SeekPicture(plan_[part].begin) != S_OK) {
            TakeErrorDescription();
            return nullptr;
        }
        return &*reading;
    }

    void RunPart(std::size_t worker, std::size_t part, const std::function<bool(Item)>& emit) {
        if (part > stopAfter_.load()) return;
        Reading* reading = Position(worker, part);
        if (!reading) {
            if (part > 0) StopAfter(part - 1);
            return;
        }
        const std::int64_t end = plan_[part].end;
        for (;;) {
            LONGLONG number = -1;
            DOUBLE start = 0;
            if (reading->access && reading->access->GetNextPicture(&number, &start) == S_OK && number >= end) return;
            Item item;
            item.part = part;
            if (!ReadPartPicture(reading->reader.get(), options_.endMs, options_.prepare, &item.picture)) {
                // The run ends here, as reading on with one reader would.
                if (!item.picture.failure.empty()) {
                    std::lock_guard<std::mutex> lock(failureMutex_);
                    failure_ = item.picture.failure;
                }
                StopAfter(part);
                return;
            }
            if (!emit(std::move(item))) return;
        }
    }

    const ReaderRecipe recipe_;
    const std::vector<PicturePart> plan_;
    const Options options_;
    Im2vFile3* first_;
    std::optional<Reading> firstReading_;
    std::vector<std::optional<Reading>> readings_;  // one per worker, opened on first use
    std::atomic<std::size_t> stopAfter_{std::numeric_limits<std::size_t>::max()};
    std::mutex failureMutex_;  // failure_ and damage_
    std::string failure_;
    DamageTally damage_;        // of the part readers closed
    OrderedParts<Item> parts_;  // last: its workers use the rest
};

std::unique_ptr<PictureParts> PictureParts::Start(Im2vFile3* first, const std::string& path, Options options) {
    if (options.jobs <= 1 || options.begin < 0) return nullptr;
    std::vector<PartEntry> entries;
    std::int64_t count = -1;
    ReaderRecipe recipe;
    if (ReadPartEntries(first, &entries, &count) != S_OK || entries.empty() ||
        FAILED(ReadRecipe(first, path, options.pulldown, &recipe)) || recipe.compressed)
        return nullptr;
    std::int64_t end = count;
    if (options.limit < static_cast<std::uint64_t>(std::max<std::int64_t>(end - options.begin, 0)))
        end = options.begin + static_cast<std::int64_t>(options.limit);
    if (std::isfinite(options.endMs)) {
        // The entry after the first one at or past the end: the parts read no
        // further than that, and stop on the time itself.
        auto past =
            std::find_if(entries.begin(), entries.end(), [&](const PartEntry& e) { return e.timeMs >= options.endMs; });
        if (past != entries.end() && std::next(past) != entries.end()) end = std::min(end, std::next(past)->picture);
    }
    if (end - options.begin < 2) return nullptr;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const std::int64_t endOffset = error ? entries.back().offset : static_cast<std::int64_t>(size);
    const std::size_t wanted =
        PartCountFor(end - options.begin, options.jobs, WindowOf(options.jobs), options.pictureBytes, kBudgetBytes);
    std::vector<PicturePart> plan = PlanPictureParts(entries, count, endOffset, options.begin, end, wanted);
    if (plan.size() < 2) return nullptr;
    const std::size_t jobs = std::min(options.jobs, plan.size());
    if (options.shareCores) ShareDecoderThreads(&recipe, jobs);
    return std::unique_ptr<PictureParts>(
        new PictureParts(std::make_unique<Run>(first, std::move(recipe), std::move(plan), jobs, std::move(options))));
}

PictureParts::PictureParts(std::unique_ptr<Run> run) : run_(std::move(run)) {}
PictureParts::~PictureParts() = default;

bool PictureParts::Next(PartPicture* picture) { return run_->Next(picture); }

std::string PictureParts::Failure() { return run_->Failure(); }

DamageTally PictureParts::Damage() { return run_->Damage(); }

}  // namespace QETHostKit
