// How many file descriptors this process holds now, from /proc.
#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>

namespace qet_test {

inline std::size_t OpenDescriptors() {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

}  // namespace qet_test
