// Reads and writes that go on after short counts and EINTR, for the cache's
// files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace QETHostKit {

// Exactly size bytes at offset; false on an error or an early end.
bool ReadAllAt(int fd, off_t offset, char* out, std::size_t size);

bool WriteAll(int fd, std::string_view bytes);

}  // namespace QETHostKit
