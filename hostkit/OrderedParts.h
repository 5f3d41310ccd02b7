// Parts of a job run on a pool of worker threads, their items handed to one
// consumer strictly in order: all of part 0's, then part 1's, and so on.  A
// worker starts a part only while it lies within `window` parts of the one
// being consumed, so what waits in memory stays bounded by the window; the
// consumer gets a part's first item as soon as it is made.
//
// Each part's items go through a lock of their own, so that workers never
// wait for each other, and for the consumer only while it takes an item of
// their own part: on a busy machine a thread that blocks on a lock loses its
// turn on the core.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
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
    // Runs on worker thread `worker` as it ends (no part left, or the run
    // cancelled), so that what it kept goes side by side with the others'.
    using WorkerDone = std::function<void(std::size_t worker)>;

    OrderedParts(std::size_t parts, std::size_t workers, std::size_t window, RunPart run, WorkerDone done = {})
        : run_(std::move(run)),
          done_(std::move(done)),
          parts_(parts),
          window_(window < 1 ? 1 : window),
          ring_(std::max<std::size_t>(1, std::min(window_, parts))),
          slots_(new Slot[ring_]) {
        for (std::size_t w = 0; w < (workers < 1 ? 1 : workers); ++w) threads_.emplace_back([this, w] { Work(w); });
    }
    ~OrderedParts() { Join(); }
    OrderedParts(const OrderedParts&) = delete;
    OrderedParts& operator=(const OrderedParts&) = delete;

    // The next item in order; nothing once every part is done or the run was
    // cancelled.  Blocks until the item is made.
    std::optional<Item> Next() {
        for (;;) {
            const std::size_t head = head_.load();
            if (head >= parts_) return std::nullopt;
            Slot& slot = SlotOf(head);
            {
                std::unique_lock<std::mutex> lock(slot.mutex);
                slot.made.wait(lock, [&] { return !slot.items.empty() || slot.done || cancelled_.load(); });
                const bool cancelled = cancelled_.load();
                if (!cancelled && !slot.items.empty()) {
                    Item item = std::move(slot.items.front());
                    slot.items.pop_front();
                    return item;
                }
                // The part is over: its slot is free for the one a window on.
                if (!cancelled) slot.done = false;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
                if (cancelled_.load()) return std::nullopt;
                head_.store(head + 1);
            }
            started_.notify_all();
        }
    }

    // Stops the workers after their current item and waits until they have
    // ended (their WorkerDone run).
    void Join() {
        Cancel();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

    // Stops the workers after their current item; Next then gives nothing.
    void Cancel() {
        std::size_t from = 0, to = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_.store(true);
            from = head_.load();
            to = std::min({std::max(next_, from + 1), from + ring_, parts_});
        }
        started_.notify_all();
        // The consumer may wait on the head part's slot, started or not; the
        // lock orders the flag before its next look.
        for (std::size_t part = from; part < to; ++part) {
            Slot& slot = SlotOf(part);
            { std::lock_guard<std::mutex> lock(slot.mutex); }
            slot.made.notify_all();
        }
    }

private:
    struct Slot {
        std::mutex mutex;
        std::condition_variable made;  // an item made, or the part done
        std::deque<Item> items;
        bool done = false;
    };

    // Parts in flight lie within a window of the head: a ring of slots.
    Slot& SlotOf(std::size_t part) { return slots_[part % ring_]; }

    void Work(std::size_t worker) {
        struct Ending {
            const WorkerDone& done;
            std::size_t worker;
            ~Ending() {
                if (done) done(worker);
            }
        } ending{done_, worker};
        for (;;) {
            std::size_t part = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                started_.wait(lock,
                              [&] { return cancelled_.load() || next_ >= parts_ || next_ < head_.load() + window_; });
                if (cancelled_.load() || next_ >= parts_) return;
                part = next_++;
            }
            Slot& slot = SlotOf(part);
            const Emit emit = [this, &slot](Item item) {
                {
                    std::lock_guard<std::mutex> lock(slot.mutex);
                    if (cancelled_.load()) return false;
                    slot.items.push_back(std::move(item));
                }
                slot.made.notify_one();
                return true;
            };
            try {
                run_(worker, part, emit);
            } catch (...) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (!failure_) failure_ = std::current_exception();
                }
                Cancel();
                return;
            }
            {
                std::lock_guard<std::mutex> lock(slot.mutex);
                slot.done = true;
            }
            slot.made.notify_one();
        }
    }

    RunPart run_;
    WorkerDone done_;
    const std::size_t parts_;
    const std::size_t window_;
    const std::size_t ring_;
    std::mutex mutex_;                  // head_'s moves, next_, failure_
    std::condition_variable started_;   // the window moved on, or cancelled
    std::atomic<std::size_t> head_{0};  // the part being consumed
    std::size_t next_ = 0;              // the next part to start
    std::atomic<bool> cancelled_{false};
    std::exception_ptr failure_;
    std::unique_ptr<Slot[]> slots_;     // part p's at p % ring_
    std::vector<std::thread> threads_;  // last: started once the rest is set up
};

}  // namespace QETHostKit
