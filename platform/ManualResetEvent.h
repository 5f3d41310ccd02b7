// An event that stays signalled until it is reset, like a Windows manual-reset
// event: every waiter is released while it is set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace QETPlatform {

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }

    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = false;
    }

    bool IsSet() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return set_;
    }

    // Blocks until the event is set.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return set_; });
    }

    // True when the event was set within the time-out.
    template <class Rep, class Period>
    bool WaitFor(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_;
};

}  // namespace QETPlatform
