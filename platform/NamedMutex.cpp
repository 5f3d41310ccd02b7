#include "platform/NamedMutex.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <map>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "platform/SharedMemory.h"
#include "platform/UserScope.h"

namespace QETPlatform {

struct NamedMutex::Shared {
    SharedMemory memory;
    pthread_mutex_t* mutex = nullptr;
};

namespace {

// Passed to SharedMemory::Open as the initialiser. Process-shared lets other processes lock it,
// robust makes a dead owner show up as EOWNERDEAD, and recursive lets the owning thread lock
// again.
bool InitialiseMutex(void* view) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(static_cast<pthread_mutex_t*>(view), &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

// One mapping per name and scope in this process.
std::mutex g_registryMutex;
// Weak pointers, so that the registry itself never keeps a mapping alive.
std::map<std::string, std::weak_ptr<NamedMutex::Shared>> g_registry;

std::shared_ptr<NamedMutex::Shared> OpenShared(const std::string& name) {
    const std::string key = UserScope::Root() + '\0' + name;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry.find(key);
    if (it != g_registry.end()) {
        // A mapping inherited through fork() stays with the handles that
        // have it; new handles hold the object in this process's own right.
        if (auto existing = it->second.lock(); existing && !existing->memory.Inherited()) return existing;
        g_registry.erase(it);
    }
    auto shared = std::make_shared<NamedMutex::Shared>();
    shared->memory = SharedMemory::Open(name, sizeof(pthread_mutex_t), InitialiseMutex, SharedUse::Mutex);
    if (shared->memory.OpenState() == SharedMemory::Unusable) return nullptr;
    shared->mutex = static_cast<pthread_mutex_t*>(shared->memory.Data());
    g_registry[key] = shared;
    return shared;
}

bool Acquired(int rc, pthread_mutex_t* mutex, bool* abandoned) {
    if (abandoned) *abandoned = false;
    if (rc == 0) return true;
    // The mutex must be marked consistent before it is unlocked; otherwise it becomes permanently
    // unusable for everyone.
    if (rc == EOWNERDEAD) {
        // The owner died holding it: whatever it guarded may be half written,
        // but the mutex itself is ours now, as with a Windows abandoned mutex.
        pthread_mutex_consistent(mutex);
        if (abandoned) *abandoned = true;
        return true;
    }
    return false;
}

}  // namespace

NamedMutex::NamedMutex(const std::string& name) : shared_(OpenShared(name)) {}

NamedMutex::~NamedMutex() {
    if (!shared_) return;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    shared_.reset();  // the last handle unmaps while no other handle can be made
}

NamedMutex::NamedMutex(NamedMutex&& o) noexcept = default;

NamedMutex& NamedMutex::operator=(NamedMutex&& o) noexcept {
    if (this != &o) {
        {
            // Dropping the old handle may unmap, so it happens under the same lock as OpenShared's
            // lookup.
            std::lock_guard<std::mutex> lock(g_registryMutex);
            shared_.reset();
        }
        shared_ = std::move(o.shared_);
    }
    return *this;
}

bool NamedMutex::Lock(bool* abandoned) noexcept {
    if (!shared_) return false;
    int rc;
    do {
        rc = pthread_mutex_lock(shared_->mutex);
    } while (rc == EINTR);
    return Acquired(rc, shared_->mutex, abandoned);
}

bool NamedMutex::LockFor(std::chrono::milliseconds wait, bool* abandoned) noexcept {
    if (!shared_) return false;
    // pthread_mutex_timedlock takes an absolute CLOCK_REALTIME deadline.
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    const long long ns = deadline.tv_nsec + static_cast<long long>(wait.count()) * 1000000LL;
    deadline.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(ns % 1000000000LL);
    int rc;
    do {
        rc = pthread_mutex_timedlock(shared_->mutex, &deadline);
    } while (rc == EINTR);
    const bool acquired = Acquired(rc, shared_->mutex, abandoned);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's timedlock takes note of a plain success only; a mutex
    // handed over by its dead owner is held all the same.
    if (rc == EOWNERDEAD) {
        __tsan_mutex_pre_lock(shared_->mutex, 0);
        __tsan_mutex_post_lock(shared_->mutex, 0, 0);
    }
#endif
    return acquired;
}

bool NamedMutex::TryLock(bool* abandoned) noexcept {
    if (!shared_) return false;
    return Acquired(pthread_mutex_trylock(shared_->mutex), shared_->mutex, abandoned);
}

void NamedMutex::Unlock() noexcept {
    // The mutex is recursive: each successful lock needs its own unlock, made by the owning
    // thread.
    if (shared_) pthread_mutex_unlock(shared_->mutex);
}

}  // namespace QETPlatform
