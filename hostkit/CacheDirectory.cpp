/*
 * Creates the path, opens it, then judges the opened descriptor rather than the path, so the
 * directory checked is the one handed back even if the path is swapped meanwhile. The caller owns
 * and closes a returned descriptor.
 */
#include "hostkit/CacheDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace QETHostKit {

namespace {

// mkdir -p with mode 0700 for every directory it makes.
bool MakeDirectories(const std::string& path, std::string* why) {
    // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b".
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string prefix = path.substr(0, at);
        // EEXIST passes whatever holds the name; a plain file fails at the next mkdir or the open.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = "cannot create " + prefix + " (" + std::strerror(errno) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace

int OpenCacheDirectory(const std::string& path, std::string* why) {
    if (!MakeDirectories(path, why)) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Kept because lstat may overwrite errno.
        const int error = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            *why = path + " is a symbolic link";
        else
            *why = "cannot open " + path + " (" + std::strerror(error) + ")";
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = path + " is not a directory";
    } else if (st.st_uid != ::geteuid()) {
        *why = path + " is owned by uid " + std::to_string(st.st_uid) + ", not by this user";
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = path + " is writable by others";
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace QETHostKit
