// The user's private scope for named objects: a directory on the shared-memory
// file system that only this user can enter, holding shared sections and
// mutexes by name.  It stands where a Windows session's "Local\" namespace
// would.
#pragma once

#include <string>

#include "platform/UniqueFd.h"

namespace QETPlatform {

// The name of the effective user from the password database, or its decimal
// uid when it has no entry.  Never taken from the environment.
std::string CurrentUserName();

class UserScope {
public:
    // Path of the private directory: <root>/qetm2v-<euid>.
    static std::string DirectoryPath();

    // Opens the private directory, creating it 0700 when missing, and verifies
    // it: a real directory (not a symlink), owned by the effective uid, mode
    // exactly 0700.  Invalid on any failure.
    static UniqueFd OpenDirectory();
    // The same for the scope under another root (as Root() returned earlier).
    static UniqueFd OpenDirectory(const std::string& root);

    // A valid file name for the object called name: the name itself when it
    // fits in 255 bytes; otherwise its first bytes, cut on a UTF-8 character
    // boundary, then '~' and 16 hex digits of a 64-bit FNV-1a hash of the
    // whole name, 255 bytes in all.  Empty for a name that no file can carry
    // (empty, "/" or NUL inside).
    static std::string ObjectFileName(const std::string& name);

    // Why OpenDirectory() fails, in a few words ("directory /dev/shm/qetm2v-1000
    // owned by uid 0"); empty when it succeeds.
    static std::string UnavailableReason();

    // Tests point the scope at another shared-memory directory than /dev/shm.
    static void SetRootForTesting(const std::string& root);
    static std::string Root();
};

// Checks an open object of the scope: a regular file of the effective uid with
// mode exactly 0600 and one link.
bool IsPrivateObject(int fd);

}  // namespace QETPlatform
