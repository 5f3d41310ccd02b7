// An OsCalls that fails chosen calls with a chosen errno and passes every
// other call to the real ones, counting them all.  Install it with
// QETPlatform::ScopedOsCalls.  Header-only: only test programs that link the
// platform library include it.
#pragma once

#include <sys/mman.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/OsCalls.h"

namespace qet_test {

// The calls as the tests tell them apart.
enum class OsOp { FileOpen, FileRead, SectionOpen, SectionMap, MutexOpen, MutexMap };

inline const char* OsOpName(OsOp op) {
    switch (op) {
        case OsOp::FileOpen:
            return "file open";
        case OsOp::FileRead:
            return "file read";
        case OsOp::SectionOpen:
            return "section open";
        case OsOp::SectionMap:
            return "section map";
        case OsOp::MutexOpen:
            return "mutex open";
        case OsOp::MutexMap:
            return "mutex map";
    }
    return "?";
}

// Which calls fail.  Calls of op count from 1, among those that match: a
// name, when given, must occur in the path of the file (opens and reads) or in
// the object's file name (shared objects, their maps included); ofOpen, when
// not 0, keeps only reads of the descriptor that the ofOpen-th matching file
// open gave.  Calls nth .. nth + times - 1 fail; times 0 fails every call
// from nth on.
struct OsFault {
    OsFault(OsOp op, int nth = 1, int error = EIO, int times = 1, std::string name = {}, int ofOpen = 0)
        : op(op), nth(nth), error(error), times(times), name(std::move(name)), ofOpen(ofOpen) {}

    OsOp op;
    int nth;
    int error;
    int times;
    std::string name;
    int ofOpen;
};

class FailingOsCalls : public QETPlatform::OsCalls {
public:
    explicit FailingOsCalls(OsFault fault) : fault_(std::move(fault)) {}

    // Matching calls of op so far (whatever the fault's op), and how many
    // calls failed.
    int Calls(OsOp op) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_[static_cast<int>(op)];
    }
    int Failed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

    int OpenFile(const char* path, int flags) noexcept override {
        int ordinal = 0;
        if (Fails(OsOp::FileOpen, path, &ordinal)) return -1;
        const int fd = OsCalls::OpenFile(path, flags);
        Remember(fd, path, ordinal);
        return fd;
    }
    ssize_t Read(int fd, void* buffer, std::size_t n) noexcept override {
        if (FailsRead(fd)) return -1;
        return OsCalls::Read(fd, buffer, n);
    }
    ssize_t ReadAt(int fd, void* buffer, std::size_t n, off_t offset) noexcept override {
        if (FailsRead(fd)) return -1;
        return OsCalls::ReadAt(fd, buffer, n, offset);
    }
    int OpenShared(QETPlatform::SharedUse use, int dirFd, const char* name, int flags, mode_t mode) noexcept override {
        const OsOp op = use == QETPlatform::SharedUse::Mutex ? OsOp::MutexOpen : OsOp::SectionOpen;
        if (Fails(op, name)) return -1;
        const int fd = OsCalls::OpenShared(use, dirFd, name, flags, mode);
        Remember(fd, name, 0);
        return fd;
    }
    void* MapShared(QETPlatform::SharedUse use, int fd, std::size_t size) noexcept override {
        const OsOp op = use == QETPlatform::SharedUse::Mutex ? OsOp::MutexMap : OsOp::SectionMap;
        if (Fails(op, NameOf(fd))) return MAP_FAILED;
        return OsCalls::MapShared(use, fd, size);
    }

private:
    struct Origin {
        std::string name;
        int openOrdinal = 0;  // among the matching file opens; 0 for other objects
    };

    // Counts a call of op on name; true (errno set) when it is to fail.
    bool Fails(OsOp op, const std::string& name, int* ordinal = nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fault_.name.empty() && name.find(fault_.name) == std::string::npos) return false;
        const int n = ++calls_[static_cast<int>(op)];
        if (ordinal) *ordinal = n;
        return op == fault_.op && FailsLocked(n);
    }
    bool FailsRead(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = origins_.find(fd);
        if (it == origins_.end() || it->second.openOrdinal == 0) return false;
        if (fault_.ofOpen != 0 && it->second.openOrdinal != fault_.ofOpen) return false;
        const int n = ++calls_[static_cast<int>(OsOp::FileRead)];
        return fault_.op == OsOp::FileRead && FailsLocked(n);
    }
    bool FailsLocked(int n) {
        if (n < fault_.nth || (fault_.times != 0 && n >= fault_.nth + fault_.times)) return false;
        ++failed_;
        errno = fault_.error;
        return true;
    }
    void Remember(int fd, const std::string& name, int openOrdinal) {
        if (fd < 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        origins_[fd] = {name, openOrdinal};  // a reused descriptor number replaces its old origin
    }
    std::string NameOf(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = origins_.find(fd);
        return it == origins_.end() ? std::string() : it->second.name;
    }

    const OsFault fault_;
    mutable std::mutex mutex_;
    int calls_[6] = {};
    int failed_ = 0;
    std::map<int, Origin> origins_;
};

}  // namespace qet_test
