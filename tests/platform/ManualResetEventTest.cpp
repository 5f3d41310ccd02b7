/*
 * Checks an event that, once set, lets every wait through until it is reset, both on one thread
 * and across several.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ManualResetEvent.h"

namespace {

using namespace std::chrono_literals;
using QETPlatform::ManualResetEvent;

TEST(ManualResetEvent, StaysSetUntilReset) {
    ManualResetEvent e;
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.WaitFor(1ms));
    e.Set();
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.WaitFor(0ms));
    e.Wait();  // returns at once while set
    EXPECT_TRUE(e.WaitFor(0ms));
    e.Reset();
    EXPECT_FALSE(e.IsSet());
    EXPECT_FALSE(e.WaitFor(1ms));
    EXPECT_TRUE(ManualResetEvent(true).IsSet());
}

TEST(ManualResetEvent, ReleasesEveryWaiter) {
    ManualResetEvent gate;
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            gate.Wait();
            ++passed;
        });
    // Some threads may not have reached Wait yet. They still pass, because the event stays set
    // rather than waking only those already waiting.
    gate.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 4);
}

TEST(ManualResetEvent, WaitForSeesASetFromAnotherThread) {
    ManualResetEvent e;
    std::thread setter([&] { e.Set(); });
    // The 30 seconds are an upper limit for a slow machine; the wait ends as soon as the setter
    // has run.
    EXPECT_TRUE(e.WaitFor(std::chrono::seconds(30)));
    setter.join();
}

}  // namespace
