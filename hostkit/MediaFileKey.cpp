/*
 * Identifies a file by its device, inode, size, modification time and a hash of its two ends, so
 * that even a huge file costs two short reads. Everything goes through one descriptor, and any
 * failure on the way gives no key.
 */
#include "hostkit/MediaFileKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "hostkit/Sha256.h"
#include "hostkit/WholeIo.h"

namespace QETHostKit {

std::optional<std::string> ReadMediaFileKey(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, which S_ISREG then turns away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The two ends, one after the other; a short file once, whole.
    std::string ends;
    if (ok) {
        const off_t end = kKeyEndBytes;
        // With ends of E bytes, a file of 2E - 1 is read whole, and one of 2E as two halves that
        // just meet, so no byte is read twice.
        const off_t head = st.st_size < 2 * end ? st.st_size : end;
        ends.resize(static_cast<std::size_t>(head == st.st_size ? head : 2 * end));
        ok = ReadAllAt(fd, 0, ends.data(), static_cast<std::size_t>(head)) &&
             (head == st.st_size || ReadAllAt(fd, st.st_size - end, ends.data() + head, static_cast<std::size_t>(end)));
        // A file changing while it was read has no key it could keep.
        struct stat after {};
        ok = ok && ::fstat(fd, &after) == 0 && after.st_size == st.st_size &&
             after.st_mtim.tv_sec == st.st_mtim.tv_sec && after.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
    }
    ::close(fd);
    const std::string digest = ok ? Sha256Hex(ends) : std::string();
    if (digest.empty()) return std::nullopt;
    char text[256];
    std::snprintf(text, sizeof text,
                  "dev %" PRIuMAX " ino %" PRIuMAX " size %" PRIdMAX " mtime %" PRIdMAX ".%09ld ends ",
                  static_cast<std::uintmax_t>(st.st_dev), static_cast<std::uintmax_t>(st.st_ino),
                  static_cast<std::intmax_t>(st.st_size), static_cast<std::intmax_t>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec));
    return text + digest;
}

}  // namespace QETHostKit
