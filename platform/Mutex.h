// A non-recursive mutex and its scoped holder, declared as a capability so
// that clang's -Wthread-safety checks which members may touch what it guards
// and that nobody takes it twice.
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

}  // namespace QETPlatform
