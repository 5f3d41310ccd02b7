/*
 * Lists the directory once, unlinking stale temporaries on the way and collecting the entries with
 * their sizes. Only when the sum exceeds the bound are the entries sorted by modification time and
 * removed from the oldest on. Errors are passed over without a report, so the bound is a best
 * effort.
 */
#include "hostkit/CacheEviction.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace QETHostKit {

namespace {

constexpr time_t kStaleTempSeconds = 3600;

struct Entry {
    timespec used;
    std::uint64_t bytes;
    std::string name;
};

bool IsEntryName(const char* name) {
    std::size_t n = 0;
    for (; name[n]; ++n)
        if (!((name[n] >= '0' && name[n] <= '9') || (name[n] >= 'a' && name[n] <= 'f'))) return false;
    return n == 64;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

}  // namespace

void EvictBeyond(int dirFd, std::uint64_t maxBytes) {
    // Opening "." anew gives the listing its own read position, and closedir then closes this
    // descriptor while the caller's dirFd stays open.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    const uid_t me = ::geteuid();
    const time_t now = std::time(nullptr);
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    while (const dirent* d = ::readdir(dir)) {
        const bool temp = std::strncmp(d->d_name, kCacheTempPrefix, std::strlen(kCacheTempPrefix)) == 0;
        if (!temp && !IsEntryName(d->d_name)) continue;
        struct stat st {};
        // Without following links, a symbolic link fails S_ISREG and is neither counted nor
        // removed.
        if (::fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (temp) {
            if (now - st.st_mtim.tv_sec > kStaleTempSeconds) ::unlinkat(dirFd, d->d_name, 0);
            continue;
        }
        entries.push_back({st.st_mtim, static_cast<std::uint64_t>(st.st_size), d->d_name});
        total += static_cast<std::uint64_t>(st.st_size);
    }
    ::closedir(dir);
    if (total <= maxBytes) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return Before(a.used, b.used); });
    for (const Entry& e : entries) {
        if (total <= maxBytes) break;
        // The total shrinks only when a file really went: entries of 100, 60 and 50 bytes under a
        // bound of 120 lose the first, and 110 ends the loop.
        if (::unlinkat(dirFd, e.name.c_str(), 0) == 0) total -= e.bytes;
    }
}

}  // namespace QETHostKit
