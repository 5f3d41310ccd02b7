// A non-recursive mutex and its scoped holder, declared as a capability so
// that clang's -Wthread-safety checks which members may touch what it guards
// and that nobody takes it twice; and a recursive one for a lock that calls
// out to code which may call back in on the same thread.
#pragma once

#include <mutex>

#include "platform/ThreadSafety.h"

namespace QETPlatform {

class QET_CAPABILITY("mutex") Mutex {
public:
    void Lock() QET_ACQUIRE() { m_.lock(); }
    void Unlock() QET_RELEASE() { m_.unlock(); }

private:
    std::mutex m_;
};

class QET_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& m) QET_ACQUIRE(m) : m_(m) { m_.Lock(); }
    ~MutexLock() QET_RELEASE() { m_.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_;
};

// Taken again by the thread that holds it, it is free at the last release.
// The analysis does not model that: it checks each function as if its hold
// were the first, and still flags a second hold it sees in one function.
class QET_CAPABILITY("mutex") RecursiveMutex {
public:
    void Lock() QET_ACQUIRE() { m_.lock(); }
    void Unlock() QET_RELEASE() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};

class QET_SCOPED_CAPABILITY RecursiveMutexLock {
public:
    explicit RecursiveMutexLock(RecursiveMutex& m) QET_ACQUIRE(m) : m_(m) { m_.Lock(); }
    ~RecursiveMutexLock() QET_RELEASE() { m_.Unlock(); }
    RecursiveMutexLock(const RecursiveMutexLock&) = delete;
    RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

private:
    RecursiveMutex& m_;
};

}  // namespace QETPlatform
