// Parts of a job run on a pool of worker threads, their items handed to one
// consumer strictly in order: all of part 0's, then part 1's, and so on.  A
// worker starts a part only while it lies within `window` parts of the one
// being consumed, so what waits in memory stays bounded by the window; the
// consumer gets a part's first item as soon as it is made.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace QETHostKit {

template <class Item>
class OrderedParts {
public:
    // Hands one item on; false once the run is cancelled (the part should stop).
    using Emit = std::function<bool(Item)>;
    // Makes the items of `part` in order on worker thread `worker` (0 to
    // workers - 1; a worker runs one part at a time, so what it keeps per
    // worker, a reader say, needs no lock).  An exception cancels the run and
    // comes out of Next.
    using RunPart = std::function<void(std::size_t worker, std::size_t part, const Emit& emit)>;

    OrderedParts(std::size_t parts, std::size_t workers, std::size_t window, RunPart run)
        : run_(std::move(run)), parts_(parts), window_(window < 1 ? 1 : window) {
        for (std::size_t w = 0; w < (workers < 1 ? 1 : workers); ++w) threads_.emplace_back([this, w] { Work(w); });
    }
    ~OrderedParts() {
        Cancel();
        for (std::thread& t : threads_) t.join();
    }
    OrderedParts(const OrderedParts&) = delete;
    OrderedParts& operator=(const OrderedParts&) = delete;

    // The next item in order; nothing once every part is done or the run was
    // cancelled.  Blocks until the item is made.
    std::optional<Item> Next() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
            if (cancelled_ || head_ >= parts_) return std::nullopt;
            Slot& slot = SlotOf(head_);
            if (!slot.items.empty()) {
                Item item = std::move(slot.items.front());
                slot.items.pop_front();
                return item;
            }
            if (slot.done) {
                slots_.pop_front();
                ++head_;
                started_.notify_all();
                continue;
            }
            made_.wait(lock);
        }
    }

    // Stops the workers after their current item; Next then gives nothing.
    void Cancel() {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        started_.notify_all();
        made_.notify_all();
    }

private:
    struct Slot {
        std::deque<Item> items;
        bool done = false;
    };

    // The slot of a part within the window (mutex_ held).
    Slot& SlotOf(std::size_t part) {
        while (slots_.size() <= part - head_) slots_.emplace_back();
        return slots_[part - head_];
    }

    void Work(std::size_t worker) {
        for (;;) {
            std::size_t part = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                started_.wait(lock, [&] { return cancelled_ || next_ >= parts_ || next_ < head_ + window_; });
                if (cancelled_ || next_ >= parts_) return;
                part = next_++;
                SlotOf(part);
            }
            const Emit emit = [this, part](Item item) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (cancelled_) return false;
                SlotOf(part).items.push_back(std::move(item));
                made_.notify_all();
                return true;
            };
            try {
                run_(worker, part, emit);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
                cancelled_ = true;
                started_.notify_all();
                made_.notify_all();
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            SlotOf(part).done = true;
            made_.notify_all();
        }
    }

    RunPart run_;
    const std::size_t parts_;
    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable started_;  // the window moved on, or cancelled
    std::condition_variable made_;     // an item made or a part done
    std::size_t head_ = 0;             // the part being consumed
    std::size_t next_ = 0;             // the next part to start
    std::deque<Slot> slots_;           // parts head_ on
    bool cancelled_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;  // last: started once the rest is set up
};

}  // namespace QETHostKit
