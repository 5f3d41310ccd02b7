#include "hostkit/PictureScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostkit/PictureCoding.h"

namespace QETHostKit {

namespace {

// Enough to reach the picture coding extension behind a picture header.
constexpr std::size_t kHeaderReach = 256;
constexpr std::size_t kChunk = std::size_t(4) << 20;

struct OwnedFd {
    explicit OwnedFd(int f) : fd(f) {}
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    const int fd;
};

}  // namespace

double ScanCodedPictures(const std::string& path) {
    double count = 0;
    const bool read =
        VisitPictures(path, [&count](std::uint8_t code, const std::uint8_t*, std::size_t, const PictureCoding& coding) {
            if (code == 0) count += coding.structure == PictureCoding::kFrame ? 1.0 : 0.5;
        });
    return read ? count : -1;
}

bool VisitPictures(const std::string& path, const StartCodeVisit& visit) {
    // Without O_NONBLOCK a FIFO would hold the open until a writer comes;
    // only a regular file is read at all.
    const OwnedFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const int fd = file.fd;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::vector<std::uint8_t> buf;
    bool eof = false;
    while (!eof) {
        const std::size_t kept = buf.size();
        buf.resize(kept + kChunk);
        std::size_t got = 0;
        while (got < kChunk) {
            const ssize_t n = ::read(fd, buf.data() + kept + got, kChunk - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        buf.resize(kept + got);
        eof = got < kChunk;
        std::size_t i = 0;
        // A start code needs 4 bytes; a picture header's extension may lie in
        // the next chunk, so the tail waits for it unless the file ends.
        const std::size_t stop = eof ? buf.size() : (buf.size() > kHeaderReach ? buf.size() - kHeaderReach : 0);
        for (; i + 4 <= buf.size() && i < stop; ++i) {
            // Jump to the next 0x01 that could end a start code prefix.
            const void* one = std::memchr(buf.data() + i + 2, 1, buf.size() - i - 2);
            if (!one) {
                i = buf.size() > 3 ? std::max(i, buf.size() - 3) : i;
                break;
            }
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(one) - buf.data()) - 2;
            if (i >= stop || i + 4 > buf.size()) break;
            if (buf[i] != 0 || buf[i + 1] != 0 || (buf[i + 3] != 0 && buf[i + 3] != 0xB8)) continue;
            const std::size_t reach = std::min(kHeaderReach, buf.size() - i - 4);
            const PictureCoding coding =
                buf[i + 3] == 0 ? ReadPictureCoding(buf.data() + i + 4, reach) : PictureCoding();
            visit(buf[i + 3], buf.data() + i + 4, reach, coding);
        }
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(std::min(i, buf.size())));
    }
    return true;
}

}  // namespace QETHostKit
