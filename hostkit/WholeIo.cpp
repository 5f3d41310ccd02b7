/*
 * Loops over pread and write until the whole buffer is transferred, retrying interrupted calls.
 */
#include "hostkit/WholeIo.h"

#include <unistd.h>

#include <cerrno>

namespace QETHostKit {

bool ReadAllAt(int fd, off_t offset, char* out, std::size_t size) {
    for (std::size_t got = 0; got < size;) {
        // Buffer and file offset advance together: after 3 of 10 bytes, the next call asks for 7
        // at offset + 3.
        const ssize_t n = ::pread(fd, out + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // Bytes written before a failure stay in the file.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace QETHostKit
