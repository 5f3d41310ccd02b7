/*
 * Forwards each operation to its system call and keeps the instance in use in one atomic pointer.
 * Os() loads that pointer on every call, so a replacement takes effect at the next call.
 * ScopedOsCalls swaps the pointer and later puts the old one back, so nested scopes must end in
 * reverse order.
 */
#include "platform/OsCalls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace QETPlatform {

namespace {

class RealOsCalls final : public OsCalls {};

constinit RealOsCalls g_real;
// Constant initialisation makes Os() usable even from constructors of other static objects.
constinit std::atomic<OsCalls*> g_current{&g_real};

}  // namespace

int OsCalls::OpenFile(const char* path, int flags) noexcept { return ::open(path, flags); }

ssize_t OsCalls::Read(int fd, void* buffer, std::size_t n) noexcept { return ::read(fd, buffer, n); }

ssize_t OsCalls::ReadAt(int fd, void* buffer, std::size_t n, off_t offset) noexcept {
    return ::pread(fd, buffer, n, offset);
}

int OsCalls::OpenShared(SharedUse, int dirFd, const char* name, int flags, mode_t mode) noexcept {
    return ::openat(dirFd, name, flags, mode);
}

void* OsCalls::MapShared(SharedUse, int fd, std::size_t size) noexcept {
    return ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
}

OsCalls& Os() noexcept { return *g_current.load(std::memory_order_acquire); }

ScopedOsCalls::ScopedOsCalls(OsCalls& calls) noexcept
    : previous_(g_current.exchange(&calls, std::memory_order_acq_rel)) {}

ScopedOsCalls::~ScopedOsCalls() { g_current.store(previous_, std::memory_order_release); }

}  // namespace QETPlatform
