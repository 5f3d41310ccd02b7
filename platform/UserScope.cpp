/*
 * Finds, creates and verifies the per-user directory that holds named objects, and turns object
 * names into file names for it. An opening starts from the root path, opens the leaf relative to
 * the root's descriptor, and hands the result back only after fstat has confirmed type, owner and
 * mode. The root path is the one piece of shared state and is copied out under its mutex.
 * OpenDirectory reports failure only as an invalid descriptor, so UnavailableReason looks at the
 * path again to name the cause.
 */
#include "platform/UserScope.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace QETPlatform {

namespace {

std::mutex g_rootMutex;
std::string g_root = "/dev/shm";

// O_NOFOLLOW refuses a symbolic link only in the last component of path; links higher up in the
// root's path are still followed.
int OpenDirNoFollow(int at, const char* path) {
    int fd;
    do {
        fd = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::string CurrentUserName() {
    const uid_t uid = ::geteuid();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    for (;;) {
        struct passwd pw {};
        struct passwd* result = nullptr;
        const int rc = ::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &result);
        // Doubles the buffer while the entry does not fit, up to 1 MiB: from 16384 bytes that is
        // six doublings, after which the uid's digits are used.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == 0 && result && result->pw_name && result->pw_name[0]) return result->pw_name;
        return std::to_string(uid);
    }
}

void UserScope::SetRootForTesting(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_root = root;
}

std::string UserScope::Root() {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    return g_root;
}

std::string UserScope::DirectoryPath() { return Root() + "/qetm2v-" + std::to_string(::geteuid()); }

UniqueFd UserScope::OpenDirectory() { return OpenDirectory(Root()); }

UniqueFd UserScope::OpenDirectory(const std::string& rootPath) {
    UniqueFd root(OpenDirNoFollow(AT_FDCWD, rootPath.c_str()));
    if (!root.Valid()) return {};
    const std::string leaf = "qetm2v-" + std::to_string(::geteuid());
    UniqueFd dir(OpenDirNoFollow(root.Get(), leaf.c_str()));
    if (!dir.Valid() && errno == ENOENT) {
        // EEXIST means another process made the directory after our first look; that one is opened
        // and verified like our own.
        if (::mkdirat(root.Get(), leaf.c_str(), 0700) != 0 && errno != EEXIST) return {};
        dir.Reset(OpenDirNoFollow(root.Get(), leaf.c_str()));
        // mkdir honours the umask; 0700 is the only mode we accept, so set it
        // on the directory we just made (still verified below).
        if (dir.Valid()) {
            struct stat st {};
            if (::fstat(dir.Get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700)
                ::fchmod(dir.Get(), 0700);
        }
    }
    if (!dir.Valid()) return {};
    struct stat st {};
    if (::fstat(dir.Get(), &st) != 0) return {};
    // A directory that was there from the start is refused, not repaired, when its mode differs.
    // The mask includes the setuid, setgid and sticky bits, so 02700 fails too.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) return {};
    return dir;
}

std::string UserScope::UnavailableReason() {
    if (OpenDirectory().Valid()) return {};
    const std::string path = DirectoryPath();
    struct stat st {};
    // lstat, so that a link in the directory's place is reported as a link and not as its target.
    if (::lstat(path.c_str(), &st) != 0) {
        struct stat rootSt {};
        if (::stat(Root().c_str(), &rootSt) != 0 || !S_ISDIR(rootSt.st_mode))
            return Root() + " is not a usable directory";
        return "directory " + path + " cannot be made";
    }
    if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return path + " is not a directory";
    if (st.st_uid != ::geteuid()) return "directory " + path + " owned by uid " + std::to_string(st.st_uid);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if ((st.st_mode & 07777) != 0700) return "directory " + path + " has mode " + mode + ", not 0700";
    return "directory " + path + " cannot be opened";
}

bool IsPrivateObject(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600 && st.st_nlink == 1;
}

std::string UserScope::ObjectFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    constexpr std::size_t kMax = 255;
    if (name.size() <= kMax) return name;

    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char suffix[18];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
    // The suffix takes 17 bytes, leaving 238 for the name. name[cut] is the first byte dropped: if
    // a two-byte character sits at 237 and 238, cut steps back to 237 and the whole character
    // goes.
    std::size_t cut = kMax - 17;
    // Step back over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + suffix;
}

}  // namespace QETPlatform
