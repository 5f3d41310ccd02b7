/*
 * Keeps each payload in a file named by the hash of its key, reached through one open directory
 * descriptor. Store writes a temporary file, renames it into place and has EvictBeyond restore the
 * bound; Load checks the file before it reads it and the entry's header afterwards. Touch renews
 * the modification time that eviction sorts by. Failures are never fatal: callers get nothing or
 * false and go on without the cache.
 */
#include "hostkit/IndexCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

#include "hostkit/CacheDirectory.h"
#include "hostkit/CacheEntryText.h"
#include "hostkit/CacheEviction.h"
#include "hostkit/CacheSettings.h"
#include "hostkit/Sha256.h"
#include "hostkit/WholeIo.h"

namespace QETHostKit {

namespace {

// Far above any document the reader accepts.
constexpr std::uint64_t kMaxEntryBytes = std::uint64_t(1) << 30;

// A name no other writer picks: the entry's, the process and a random number.
std::string TempName(const std::string& name) {
    // One generator per thread needs no lock and is seeded once.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return kCacheTempPrefix + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(random());
}

}  // namespace

void NoteCacheUnused(const std::string& why) {
    static std::atomic<bool> noted{false};
    // exchange returns the earlier value in one atomic step, so of several threads failing at once
    // just one prints.
    if (noted.exchange(true)) return;
    std::fprintf(stderr, "qetm2v: index cache not used: %s\n", why.c_str());
}

// Runs when the last copy of the IndexCache goes, since copies share the descriptor through dir_.
void IndexCache::CloseFd::operator()(const int* fd) const {
    ::close(*fd);
    delete fd;
}

std::optional<IndexCache> IndexCache::FromEnvironment() {
    const CacheSettings settings = CacheSettingsFromEnvironment();
    if (!settings.wanted) return std::nullopt;
    std::string why = settings.problem;
    // A problem in the settings skips the opening, and -1 leads to the same note as a directory
    // that failed.
    const int fd = why.empty() ? OpenCacheDirectory(settings.directory, &why) : -1;
    if (fd < 0) {
        NoteCacheUnused(why);
        return std::nullopt;
    }
    return IndexCache(fd, settings.maxBytes);
}

IndexCache::IndexCache(int dirFd, std::uint64_t maxBytes) : dir_(new int(dirFd), CloseFd()), maxBytes_(maxBytes) {}

std::string IndexCache::EntryName(std::string_view key) { return Sha256Hex(key); }

std::optional<std::string> IndexCache::Load(std::string_view key) const {
    const std::string name = EntryName(key);
    if (name.empty()) return std::nullopt;
    // O_NONBLOCK: a FIFO put in its place must not hang the opening.
    const int fd = ::openat(*dir_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW makes openat fail with ELOOP on a link. Other errors, such as an entry that
        // does not exist, are plain misses and stay quiet.
        if (errno == ELOOP) NoteCacheUnused("the cache file " + name + " is a symbolic link");
        return std::nullopt;
    }
    std::optional<std::string> payload;
    struct stat st {};
    // The checks use the open descriptor, so they hold for the very file read below even if its
    // name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        NoteCacheUnused("the cache file " + name + " is not a regular file");
    } else if (st.st_uid != ::geteuid()) {
        NoteCacheUnused("the cache file " + name + " is owned by uid " + std::to_string(st.st_uid) +
                        ", not by this user");
    } else if (static_cast<std::uint64_t>(st.st_size) <= kMaxEntryBytes) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        if (ReadAllAt(fd, 0, bytes.data(), bytes.size()))
            if (const auto found = CacheEntryPayload(bytes, name)) payload = std::string(*found);
        // Damaged: rebuilt by the next store.
        if (!payload) ::unlinkat(*dir_, name.c_str(), 0);
    }
    ::close(fd);
    return payload;
}

bool IndexCache::Store(std::string_view key, std::string_view payload) const {
    const std::string name = EntryName(key);
    if (name.empty()) return false;
    const std::string text = CacheEntryText(name, payload);
    if (text.size() > maxBytes_ || text.size() > kMaxEntryBytes) {
        // Not kept, but the bound still holds for what is there.
        EvictBeyond(*dir_, maxBytes_);
        return false;
    }
    const std::string temp = TempName(name);
    const int fd = ::openat(*dir_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = WriteAll(fd, text);
    // close comes first in the condition, so it runs after a failed write too, and its own error
    // counts because some file systems report write errors only then.
    written = ::close(fd) == 0 && written;
    // Renaming within one directory is atomic: a concurrent Load finds the old entry or the whole
    // new one.
    if (!written || ::renameat(*dir_, temp.c_str(), *dir_, name.c_str()) != 0) {
        ::unlinkat(*dir_, temp.c_str(), 0);
        return false;
    }
    EvictBeyond(*dir_, maxBytes_);
    return true;
}

void IndexCache::Drop(std::string_view key) const {
    const std::string name = EntryName(key);
    if (!name.empty()) ::unlinkat(*dir_, name.c_str(), 0);
}

void IndexCache::Touch(std::string_view key) const {
    const std::string name = EntryName(key);
    // Null times mean now, for the entry itself and not for a link's target.
    if (!name.empty()) ::utimensat(*dir_, name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

}  // namespace QETHostKit
