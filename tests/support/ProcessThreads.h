// How many threads this process runs now, from /proc.
#pragma once

#include <cstddef>
#include <filesystem>

namespace qet_test {

inline std::size_t ThreadsOfThisProcess() {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
    return n;
}

}  // namespace qet_test
