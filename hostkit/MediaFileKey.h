// What tells one media file's contents from another's without reading it
// all: where it lives (device, inode), its size and modification time, and a
// hash of its first and last 64 KiB.  A file rewritten in place, touched or
// cut short gets another key.
#pragma once

#include <optional>
#include <string>

namespace QETHostKit {

// Bytes hashed at each end of the file.
inline constexpr long kKeyEndBytes = 64 * 1024;

// One line of text: "dev D ino I size S mtime SEC.NSEC ends HEX".  Nothing when
// the file cannot be opened, is not a regular file or cannot be read.
std::optional<std::string> ReadMediaFileKey(const std::string& path);

}  // namespace QETHostKit
