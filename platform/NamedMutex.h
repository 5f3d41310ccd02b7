// A named mutex shared by the processes of one user, like a Windows named
// mutex: re-entrant for the thread that owns it, and abandoned rather than
// lost when its owner dies (the next waiter gets it).  It is a robust,
// process-shared, recursive pthread mutex in a small shared object of the
// user's scope (see SharedMemory), mapped once per process so that every
// handle of one name in a process locks the very same mutex.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace QETPlatform {

class NamedMutex {
public:
    NamedMutex() = default;
    // Opens or creates the mutex called name; Valid() tells whether it worked.
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(NamedMutex&&) noexcept;
    NamedMutex& operator=(NamedMutex&&) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool Valid() const noexcept { return static_cast<bool>(shared_); }

    // Waits without limit.  True when the calling thread owns the mutex, also
    // when its previous owner died holding it (*abandoned is then set).
    bool Lock(bool* abandoned = nullptr) noexcept;
    // Waits at most `wait`: a holder that is stopped (not dead) keeps the
    // mutex for as long as it is stopped.  False when the time ran out.
    bool LockFor(std::chrono::milliseconds wait, bool* abandoned = nullptr) noexcept;
    // True when it was free (or already ours) and is now owned.
    bool TryLock(bool* abandoned = nullptr) noexcept;
    void Unlock() noexcept;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// Holds a NamedMutex for a scope; Owns() is false when it could not be taken.
class NamedMutexLock {
public:
    explicit NamedMutexLock(NamedMutex& mutex) noexcept : mutex_(mutex), owns_(mutex.Lock()) {}
    // Gives up after `wait`; Owns() then is false.
    NamedMutexLock(NamedMutex& mutex, std::chrono::milliseconds wait) noexcept
        : mutex_(mutex), owns_(mutex.LockFor(wait)) {}
    ~NamedMutexLock() {
        if (owns_) mutex_.Unlock();
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;
    bool Owns() const noexcept { return owns_; }

private:
    NamedMutex& mutex_;
    bool owns_;
};

}  // namespace QETPlatform
