#include "platform/SharedPresence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/Flock.h"
#include "platform/UserScope.h"

namespace QETPlatform {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(1);

bool SameObject(int dirFd, const std::string& name, int fd) {
    struct stat mine {};
    struct stat there {};
    return ::fstat(fd, &mine) == 0 && mine.st_nlink > 0 &&
           ::fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == there.st_dev &&
           mine.st_ino == there.st_ino;
}

// Opens (creating when missing) the object and takes the lock op | LOCK_NB,
// retrying until the deadline.  The lock is only good on an object that is
// still linked: one removed between our open and our lock is opened again.
UniqueFd OpenLocked(const std::string& fileName, const std::string& root, int op,
                    std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        UniqueFd dir = UserScope::OpenDirectory(root);
        if (!dir.Valid()) return {};
        UniqueFd fd(
            ::openat(dir.Get(), fileName.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd.Valid()) {
            if (errno != ENOENT) return {};
        } else {
            ::fchmod(fd.Get(), 0600);
            if (!IsPrivateObject(fd.Get())) {
                struct stat st {};
                if (::fstat(fd.Get(), &st) != 0 || st.st_nlink != 0) return {};
            } else if (Flock(fd.Get(), op | LOCK_NB) == 0) {
                if (SameObject(dir.Get(), fileName, fd.Get())) return fd;
                fd.Reset();  // removed meanwhile: start over at once
                continue;
            } else if (errno != EWOULDBLOCK) {
                return {};
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(kRetryPause);
    }
}

// With the exclusive lock held: nobody else is present, remove the object.
void RemoveIfSame(const std::string& root, const std::string& fileName, int fd) {
    UniqueFd dir = UserScope::OpenDirectory(root);
    if (dir.Valid() && SameObject(dir.Get(), fileName, fd)) ::unlinkat(dir.Get(), fileName.c_str(), 0);
}

}  // namespace

bool SharedPresence::Join(const std::string& name, std::chrono::milliseconds limit) {
    Leave();
    fileName_ = UserScope::ObjectFileName(name);
    if (fileName_.empty()) return false;
    root_ = UserScope::Root();
    madeIn_.Renew();
    fd_ = OpenLocked(fileName_, root_, LOCK_SH, std::chrono::steady_clock::now() + limit);
    return fd_.Valid();
}

void SharedPresence::Leave() noexcept {
    if (!fd_.Valid()) return;
    // A failed conversion may drop the shared lock: we are leaving anyway.
    if (!madeIn_.Inherited() && Flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) RemoveIfSame(root_, fileName_, fd_.Get());
    fd_.Reset();
}

PresenceExclusion::PresenceExclusion(const std::string& name, std::chrono::milliseconds limit) {
    fileName_ = UserScope::ObjectFileName(name);
    if (fileName_.empty()) return;
    root_ = UserScope::Root();
    fd_ = OpenLocked(fileName_, root_, LOCK_EX, std::chrono::steady_clock::now() + limit);
}

PresenceExclusion::~PresenceExclusion() {
    if (!fd_.Valid()) return;
    // Parties waiting to join retry on the removed object and make a new one.
    // A child forked meanwhile leaves the exclusive hold to its parent.
    if (!madeIn_.Inherited()) RemoveIfSame(root_, fileName_, fd_.Get());
    fd_.Reset();
}

bool ScopeObjectExists(const std::string& name) {
    const std::string fileName = UserScope::ObjectFileName(name);
    if (fileName.empty()) return false;
    UniqueFd dir = UserScope::OpenDirectory();
    struct stat st {};
    return dir.Valid() && ::fstatat(dir.Get(), fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace QETPlatform
