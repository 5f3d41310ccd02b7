// The hosts' cache of what they learnt of media files (settings documents,
// pulldown facts), in one directory of the user's: an entry a file named by
// the hash of its key, written whole to a temporary file and renamed into
// place, its modification time the clock of the least-recently-used bound.
// Nothing read back is trusted: a settings document still gets every check of
// the reader's, and the caller checks anything else.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace QETHostKit {

class IndexCache {
public:
    // The cache the environment names (CacheSettings.h); nothing when it asks
    // for none, or, after one note on stderr, when it cannot be used.
    static std::optional<IndexCache> FromEnvironment();

    // Takes dirFd, the open cache directory.
    IndexCache(int dirFd, std::uint64_t maxBytes);

    // The payload stored under key; nothing when there is none or it is
    // damaged (it is removed then).
    std::optional<std::string> Load(std::string_view key) const;
    // Stores payload under key, replacing what was there, then evicts the
    // least recently used entries beyond the bound.  False when nothing was
    // stored (a payload larger than the bound, a write that failed); the
    // bound is enforced all the same.
    bool Store(std::string_view key, std::string_view payload) const;
    void Drop(std::string_view key) const;
    // Marks the entry as just used.
    void Touch(std::string_view key) const;

    // The entry's file name in the directory: the key's SHA-256.
    static std::string EntryName(std::string_view key);

private:
    struct CloseFd {
        void operator()(const int* fd) const;
    };
    std::shared_ptr<const int> dir_;
    std::uint64_t maxBytes_;
};

// "qetm2v: index cache not used: WHY" on stderr, the first time only.
void NoteCacheUnused(const std::string& why);

}  // namespace QETHostKit
