// flock(2), resumed when a signal interrupts the wait.
#pragma once

#include <sys/file.h>

#include <cerrno>

namespace QETPlatform {

inline int Flock(int fd, int op) noexcept {
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace QETPlatform
