/*
 * Turns a file in the user's scope into a marker whose truth lies in its flock, not in its
 * existence. Taking, sweeping and probing all open the file by name and then try the lock without
 * waiting. Since names can be unlinked and made anew between those steps, holders and removers
 * check after locking that they have the inode they mean.
 */
#include "platform/LivenessMarker.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Flock.h"
#include "platform/UserScope.h"

namespace QETPlatform {

bool LivenessMarker::Acquire(const std::string& name) {
    Release();
    const std::string fileName = UserScope::ObjectFileName(name);
    if (fileName.empty()) return false;
    const std::string root = UserScope::Root();
    // Each round starts again from the directory, after a vanished name, a busy lock or an
    // unlinked file. The bound turns a marker that stays held into a false return instead of an
    // endless wait.
    for (int round = 0; round < 64; ++round) {
        UniqueFd dir = UserScope::OpenDirectory(root);
        if (!dir.Valid()) return false;
        UniqueFd fd(::openat(dir.Get(), fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Valid()) {
            ::fchmod(fd.Get(), 0600);
        } else if (errno == EEXIST) {
            fd.Reset(::openat(dir.Get(), fileName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd.Valid()) {
                if (errno == ENOENT) continue;
                return false;
            }
        } else {
            return false;
        }
        if (Flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            // A probe or another process's sweep holds it only for a moment.
            if (errno != EWOULDBLOCK) return false;
            sched_yield();
            continue;
        }
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0) return false;
        // A lock on an unlinked inode excludes nobody, because the next process to open the name
        // would create and lock a different file.
        if (st.st_nlink == 0) continue;  // removed by its previous holder or a sweep
        if (!IsPrivateObject(fd.Get())) return false;
        // The holder's pid, for those who wait on it to say whom they wait on.
        const std::string pid = std::to_string(::getpid());
        // Truncating first keeps digits of a longer old pid from surviving: 678 written over 12345
        // would read 67845. The pid is only informative, so a failed write does not give up the
        // marker.
        if (::ftruncate(fd.Get(), 0) == 0) (void)!::pwrite(fd.Get(), pid.data(), pid.size(), 0);
        fd_ = std::move(fd);
        name_ = fileName;
        root_ = root;
        madeIn_.Renew();
        return true;
    }
    return false;
}

namespace {

// Unlinks name if it still names the inode behind fd, on which the caller
// holds the exclusive lock.
void UnlinkIfSame(int dirFd, const std::string& name, int fd) {
    struct stat mine {};
    struct stat there {};
    if (::fstat(fd, &mine) == 0 && mine.st_nlink > 0 &&
        ::fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == there.st_dev &&
        mine.st_ino == there.st_ino)
        ::unlinkat(dirFd, name.c_str(), 0);
}

}  // namespace

// The name is removed while the lock is still held. Closing first would let another process lock
// this inode and then lose its name to the unlink. A second call finds no descriptor and does
// nothing.
void LivenessMarker::Release() noexcept {
    if (!fd_.Valid()) return;
    UniqueFd dir = madeIn_.Inherited() ? UniqueFd() : UserScope::OpenDirectory(root_);
    if (dir.Valid()) UnlinkIfSame(dir.Get(), name_, fd_.Get());
    fd_.Reset();
}

void LivenessMarker::RemoveIfUnheld(const std::string& name) noexcept {
    const std::string fileName = UserScope::ObjectFileName(name);
    if (fileName.empty()) return;
    UniqueFd dir = UserScope::OpenDirectory();
    if (!dir.Valid()) return;
    UniqueFd fd(::openat(dir.Get(), fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid() || !IsPrivateObject(fd.Get())) return;
    // Held by nobody; one who takes it from now on finds it unlinked and
    // makes it anew (see Acquire).
    if (Flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) UnlinkIfSame(dir.Get(), fileName, fd.Get());
}

bool LivenessMarker::IsHeld(const std::string& name, long* holderPid) {
    if (holderPid) *holderPid = 0;
    const std::string fileName = UserScope::ObjectFileName(name);
    if (fileName.empty()) return false;
    UniqueFd dir = UserScope::OpenDirectory();
    if (!dir.Valid()) return false;
    UniqueFd fd(::openat(dir.Get(), fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) return false;
    if (!IsPrivateObject(fd.Get())) return false;
    // A shared lock lets simultaneous probes pass without taking each other for a holder. It
    // conflicts even with a holder in this process, since flock belongs to the open file
    // description and this one is newly opened. Errors other than EWOULDBLOCK count as not held.
    if (Flock(fd.Get(), LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return false;
    if (holderPid) {
        char text[24] = {};
        const ssize_t n = ::pread(fd.Get(), text, sizeof text - 1, 0);
        if (n > 0) {
            char* end = nullptr;
            const long pid = std::strtol(text, &end, 10);
            // The whole text must be one positive number; 12x or an empty file leaves the pid at
            // 0, though the marker still counts as held.
            if (end == text + n && pid > 0) *holderPid = pid;
        }
    }
    return true;
}

}  // namespace QETPlatform
