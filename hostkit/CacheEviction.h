// Keeps a cache directory within its bound: the entries (files named by 64
// hex digits) least recently used (oldest modification time) are removed
// until the rest fit, and temporary files that a stopped writer left behind
// are removed once they are an hour old.  Only regular files of the user's
// are counted or removed.
#pragma once

#include <cstdint>

namespace QETHostKit {

// Temporary files are named kCacheTempPrefix + anything.
inline constexpr const char* kCacheTempPrefix = ".tmp-";

void EvictBeyond(int dirFd, std::uint64_t maxBytes);

}  // namespace QETHostKit
