// How many threads this process runs now, from /proc.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace qet_test {

inline std::size_t ThreadsOfThisProcess() {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
    return n;
}

// The count once it is down to `want` at most, or as it is after a second: a
// joined thread may stay listed a moment after the join returned (the kernel
// wakes the joiner before it removes the thread).
inline std::size_t ThreadsOfThisProcessDownTo(std::size_t want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::size_t n = ThreadsOfThisProcess();
    while (n > want && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = ThreadsOfThisProcess();
    }
    return n;
}

}  // namespace qet_test
