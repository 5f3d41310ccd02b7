#include "platform/SharedMemory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "platform/Flock.h"
#include "platform/MappedView.h"
#include "platform/UserScope.h"

namespace QETPlatform {

namespace {

bool Unlinked(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

// Unlinks name if it still names the inode behind fd.  Callers hold the
// exclusive lock on fd, so nobody else can unlink or replace it meanwhile;
// the comparison only guards against a same-user process meddling by hand.
void UnlinkIfSame(int dirFd, const char* name, int fd) {
    struct stat mine {};
    struct stat there {};
    if (::fstat(fd, &mine) != 0 || mine.st_nlink == 0) return;
    if (::fstatat(dirFd, name, &there, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (mine.st_dev != there.st_dev || mine.st_ino != there.st_ino) return;
    ::unlinkat(dirFd, name, 0);
}

// An opening that fails once it holds the object leaves it as a holder
// leaves: removed when nobody else holds it, so that a failed opening never
// strands an object it made.
class LeaveOnFailure {
public:
    LeaveOnFailure(int dirFd, const char* name, int fd) noexcept : dirFd_(dirFd), name_(name), fd_(fd) {}
    ~LeaveOnFailure() {
        if (fd_ >= 0 && Flock(fd_, LOCK_EX | LOCK_NB) == 0) UnlinkIfSame(dirFd_, name_, fd_);
    }
    LeaveOnFailure(const LeaveOnFailure&) = delete;
    LeaveOnFailure& operator=(const LeaveOnFailure&) = delete;
    void Dismiss() noexcept { fd_ = -1; }

private:
    int dirFd_;
    const char* name_;
    int fd_;
};

void SweepDirectory(int dirFd) {
    UniqueFd listFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listFd.Valid()) return;
    DIR* dir = ::fdopendir(listFd.Get());
    if (!dir) return;
    listFd.Release();
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valid() || !IsPrivateObject(fd.Get())) continue;
        if (Flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // held: alive
        UnlinkIfSame(dirFd, name.c_str(), fd.Get());
    }
    ::closedir(dir);
}

std::mutex g_sweepMutex;
std::set<std::string> g_swept;

void SweepOnce(int dirFd, const std::string& key) {
    {
        std::lock_guard<std::mutex> lock(g_sweepMutex);
        if (!g_swept.insert(key).second) return;
    }
    SweepDirectory(dirFd);
}

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& o) noexcept
    : fd_(std::move(o.fd_)),
      view_(std::exchange(o.view_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      state_(std::exchange(o.state_, Unusable)),
      fileName_(std::move(o.fileName_)),
      root_(std::move(o.root_)),
      madeIn_(o.madeIn_) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = std::move(o.fd_);
        view_ = std::exchange(o.view_, nullptr);
        size_ = std::exchange(o.size_, 0);
        state_ = std::exchange(o.state_, Unusable);
        fileName_ = std::move(o.fileName_);
        root_ = std::move(o.root_);
        madeIn_ = o.madeIn_;
    }
    return *this;
}

void SharedMemory::SweepOrphans() {
    UniqueFd dir = UserScope::OpenDirectory();
    if (dir.Valid()) SweepDirectory(dir.Get());
}

SharedMemory SharedMemory::Open(const std::string& name, std::size_t size, const std::function<bool(void*)>& initialise,
                                SharedUse use) {
    SharedMemory result;
    result.fileName_ = UserScope::ObjectFileName(name);
    result.root_ = UserScope::Root();
    if (result.fileName_.empty() || size == 0 || size > static_cast<std::size_t>(PTRDIFF_MAX)) return result;
    const char* fileName = result.fileName_.c_str();

    // Each round either ends the opening or found the object unlinked under it
    // by a leaving holder or a sweep; a bounded number of rounds keeps a
    // pathological race from spinning for ever.
    for (int round = 0; round < 64; ++round) {
        UniqueFd dir = UserScope::OpenDirectory(result.root_);
        if (!dir.Valid()) return result;
        SweepOnce(dir.Get(), result.root_);

        UniqueFd fd(
            Os().OpenShared(use, dir.Get(), fileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Valid()) {
            ::fchmod(fd.Get(), 0600);  // whatever the umask took away
        } else if (errno == EEXIST) {
            fd.Reset(Os().OpenShared(use, dir.Get(), fileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
            if (!fd.Valid()) {
                if (errno == ENOENT) continue;
                return result;
            }
        } else {
            return result;
        }
        if (!IsPrivateObject(fd.Get())) {
            // Unlinked between open and fstat shows as a link count of 0.
            if (Unlinked(fd.Get())) continue;
            return result;
        }
        LeaveOnFailure leave(dir.Get(), fileName, fd.Get());

        MappedView view;
        State state;
        if (Flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            if (Unlinked(fd.Get())) continue;
            // Alone: whatever the object holds belongs to nobody.
            if (::ftruncate(fd.Get(), 0) != 0 || ::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) return result;
            view = MappedView(fd.Get(), size, use);
            if (!view.Valid()) return result;
            if (initialise && !initialise(view.Data())) return result;
            if (Flock(fd.Get(), LOCK_SH) != 0) return result;
            state = Created;
        } else {
            if (errno != EWOULDBLOCK) return result;
            if (Flock(fd.Get(), LOCK_SH) != 0) return result;
            state = Attached;
        }
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0) return result;
        if (st.st_nlink == 0) continue;
        if (st.st_size != static_cast<off_t>(size)) return result;
        if (!view.Valid()) {
            view = MappedView(fd.Get(), size, use);
            if (!view.Valid()) return result;
        }
        leave.Dismiss();
        result.fd_ = std::move(fd);
        result.view_ = view.Release();
        result.size_ = size;
        result.state_ = state;
        return result;
    }
    return result;
}

void SharedMemory::Close() noexcept {
    if (view_) ::munmap(view_, size_);
    view_ = nullptr;
    if (fd_.Valid() && !madeIn_.Inherited()) {
        // Converting the shared lock may drop it before failing; that is fine,
        // we are leaving anyway.
        if (Flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
            UniqueFd dir = UserScope::OpenDirectory(root_);
            if (dir.Valid()) UnlinkIfSame(dir.Get(), fileName_.c_str(), fd_.Get());
        }
    }
    fd_.Reset();
    size_ = 0;
    state_ = Unusable;
}

}  // namespace QETPlatform
