// The few OS calls behind files, shared-memory objects and named mutexes go
// through one process-wide OsCalls instance, so that a test can make one of
// them fail and see what the layers above do with the failure.  The instance
// is the real calls unless a ScopedOsCalls installs another; that costs one
// indirect call per system call.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace QETPlatform {

// What a shared-memory object holds: a section of data, or a named mutex.
enum class SharedUse { Section, Mutex };

// Each operation is the system call it names, with its result and errno.  The
// base class makes the real calls; a replacement overrides what it wants and
// calls the base for the rest.  Calls may come from any thread.
class OsCalls {
public:
    // open(2) of a file by path.
    virtual int OpenFile(const char* path, int flags) noexcept;
    // read(2) at the descriptor's position; pread(2) at an offset.
    virtual ssize_t Read(int fd, void* buffer, std::size_t n) noexcept;
    virtual ssize_t ReadAt(int fd, void* buffer, std::size_t n, off_t offset) noexcept;
    // openat(2) of an object in the user's scope directory.
    virtual int OpenShared(SharedUse use, int dirFd, const char* name, int flags, mode_t mode) noexcept;
    // A shared read-write mmap(2) of size bytes of fd from offset 0;
    // MAP_FAILED on failure.
    virtual void* MapShared(SharedUse use, int fd, std::size_t size) noexcept;

protected:
    // Never deleted through this class; trivial, so that the real instance
    // needs no construction or destruction at run time.
    ~OsCalls() = default;
};

// The instance in use.
OsCalls& Os() noexcept;

// Puts calls in place for its own lifetime, then restores the previous
// instance.  Install before, and remove after, any thread that may call.
class ScopedOsCalls {
public:
    explicit ScopedOsCalls(OsCalls& calls) noexcept;
    ~ScopedOsCalls();
    ScopedOsCalls(const ScopedOsCalls&) = delete;
    ScopedOsCalls& operator=(const ScopedOsCalls&) = delete;

private:
    OsCalls* previous_;
};

}  // namespace QETPlatform
