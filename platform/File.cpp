/*
 * Opens regular files read-only and reads them through a descriptor that File owns. Both
 * OpenForRead forms end in OpenRegular, whose result is a descriptor or -1, so a failed open is
 * simply a File that is not open. Read and Seek share the descriptor's position, while ReadAt
 * works beside them without moving it.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "QETm2vFile3/TextForms.h"
#include "platform/OsCalls.h"

namespace QETPlatform {

namespace {

int OpenRegular(const std::string& path, int* error) {
    int err = 0;
    int fd = -1;
    // c_str() would end at an embedded NUL and open a different, shorter path, so such a name is
    // reported as not found.
    if (path.empty() || path.find('\0') != std::string::npos) {
        err = ENOENT;
    } else {
        // O_NONBLOCK so that a FIFO or device cannot stall the open itself.
        do {
            fd = Os().OpenFile(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            err = errno;
        } else {
            struct stat st {};
            // The type is checked on the open descriptor, not the path, so the file examined is
            // the one later read even if the path is replaced meanwhile.
            if (::fstat(fd, &st) != 0) {
                err = errno;
            } else if (!S_ISREG(st.st_mode)) {
                err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            } else {
                int flags = ::fcntl(fd, F_GETFL);
                // Non-blocking mode was wanted only for the open; the other status flags are kept.
                if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
            }
            // The error code is already saved in err, so close cannot overwrite it.
            if (err != 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    if (error) *error = err;
    return fd;
}

}  // namespace

std::string Utf16ToUtf8(const std::u16string& text) { return qettext::Utf16ToUtf8(text); }

std::u16string Utf8ToUtf16(const std::string& text) { return qettext::Utf8ToUtf16(text); }

File::~File() { Close(); }

File::File(File&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

File& File::operator=(File&& o) noexcept {
    // Without this test a self-move would close the file and leave the object empty.
    if (this != &o) {
        Close();
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

File File::OpenForRead(const std::u16string& path, int* error) {
    if (path.find(u'\0') != std::u16string::npos) {
        if (error) *error = ENOENT;
        return File();
    }
    return OpenForRead(Utf16ToUtf8(path), error);
}

File File::OpenForRead(const std::string& utf8Path, int* error) { return File(OpenRegular(utf8Path, error)); }

std::int64_t File::Read(void* buffer, std::size_t n) {
    if (fd_ < 0) return -1;
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // Asked for 100 bytes, a first read of 60 is followed by a request for 40; if the file ends
    // there, the result is 60. An error returns -1 even when some bytes have arrived, and the
    // position has then moved past them.
    while (done < n) {
        ssize_t r = Os().Read(fd_, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t File::ReadAt(void* buffer, std::size_t n, std::uint64_t offset) {
    if (fd_ < 0) return -1;
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // The offset has to advance by done, since a positioned read does not move the descriptor.
        ssize_t r = Os().ReadAt(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<std::int64_t>(done);
}

bool File::Seek(std::uint64_t offset) {
    if (fd_ < 0) return false;
    // Seeking past the end succeeds; the next Read then returns 0.
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::Size(std::uint64_t* size) const {
    if (fd_ < 0 || !size) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void File::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marking the descriptor as gone lets Close be repeated, and the destructor run after it,
        // without closing a number the system may have reused.
        fd_ = -1;
    }
}

}  // namespace QETPlatform
