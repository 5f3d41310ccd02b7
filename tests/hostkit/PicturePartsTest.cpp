// The hosts' parallel reading kit on its own: how a range of pictures is cut
// into parts at entries by coded bytes, and how the parts' items come out of
// a pool of workers strictly in order within a bounded window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "hostkit/BstrText.h"
#include "hostkit/OrderedParts.h"
#include "hostkit/PartReaders.h"
#include "hostkit/PicturePartPlan.h"
#include "hostkit/ReaderCreation.h"
#include "hostkit/ReaderParams.h"
#include "tests/support/TestStreams.h"

namespace {

using QETHostKit::OrderedParts;
using QETHostKit::PartEntry;
using QETHostKit::PicturePart;
using QETHostKit::PlanPictureParts;

// Entries every 10 pictures, 1000 bytes each, except entry 3 (pictures
// 30..39), which holds 5000.
std::vector<PartEntry> Entries() {
    std::vector<PartEntry> entries;
    std::int64_t offset = 0;
    for (int i = 0; i < 10; ++i) {
        entries.push_back({i * 10, offset, i * 400.0});
        offset += i == 3 ? 5000 : 1000;
    }
    return entries;
}
constexpr std::int64_t kEnd = 14000;  // the file's end: the last entry's 1000 bytes

TEST(PicturePartPlan, CutsAtEntriesByBytes) {
    const auto entries = Entries();
    // 14000 bytes in two: the cut nearest 7000 bytes is picture 40 (8000 before
    // it; picture 30 has 3000), not the middle picture.
    EXPECT_EQ(PlanPictureParts(entries, 100, kEnd, 0, 100, 2), (std::vector<PicturePart>{{0, 40}, {40, 100}}));
    // In seven parts of 2000 bytes: the heavy entry makes a part alone.
    const auto seven = PlanPictureParts(entries, 100, kEnd, 0, 100, 7);
    ASSERT_GE(seven.size(), 5u);
    EXPECT_NE(std::find(seven.begin(), seven.end(), PicturePart{30, 40}), seven.end());
    // The parts cover the range in order, each starting at an entry but the first.
    for (const auto& plan : {seven, PlanPictureParts(entries, 100, kEnd, 13, 87, 4)}) {
        ASSERT_FALSE(plan.empty());
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_LT(plan[i].begin, plan[i].end);
            if (i > 0) {
                EXPECT_EQ(plan[i].begin, plan[i - 1].end);
                EXPECT_EQ(plan[i].begin % 10, 0);
            }
        }
    }
    EXPECT_EQ(PlanPictureParts(entries, 100, kEnd, 13, 87, 4).front().begin, 13);
    EXPECT_EQ(PlanPictureParts(entries, 100, kEnd, 13, 87, 4).back().end, 87);
}

TEST(PicturePartPlan, NeverMorePartsThanEntriesInside) {
    const auto entries = Entries();
    // Within one entry's stretch: one part, however many asked for.
    EXPECT_EQ(PlanPictureParts(entries, 100, kEnd, 41, 49, 8), (std::vector<PicturePart>{{41, 49}}));
    // Two entries inside: three parts at most.
    EXPECT_EQ(PlanPictureParts(entries, 100, kEnd, 15, 35, 8),
              (std::vector<PicturePart>{{15, 20}, {20, 30}, {30, 35}}));
    EXPECT_EQ(PlanPictureParts(entries, 100, kEnd, 0, 100, 100).size(), 10u);
    EXPECT_EQ(PlanPictureParts(entries, 100, kEnd, 0, 100, 1), (std::vector<PicturePart>{{0, 100}}));
    EXPECT_TRUE(PlanPictureParts(entries, 100, kEnd, 50, 50, 4).empty());
}

TEST(PicturePartPlan, PartCountAndThreads) {
    // 1000 pictures of 1 MB, 10 parts in flight within 100 MB: 10 pictures a part.
    EXPECT_EQ(QETHostKit::PartCountFor(1000, 4, 10, 1 << 20, 100 << 20), 100u);
    // Small pictures: as many parts as jobs.
    EXPECT_EQ(QETHostKit::PartCountFor(1000, 4, 10, 1000, 100 << 20), 4u);
    EXPECT_EQ(QETHostKit::DecoderThreadsPerPart(4, 15), 3);
    EXPECT_EQ(QETHostKit::DecoderThreadsPerPart(16, 15), 1);
    EXPECT_EQ(QETHostKit::DecoderThreadsPerPart(1, 8), 8);
}

TEST(PartReaders, AutomaticThreadsAreSharedAChosenCountKept) {
    const int share = QETHostKit::DecoderThreadsPerPart(4, std::max(1u, std::thread::hardware_concurrency()));
    struct Case {
        long first;  // the first reader's DecoderThreads
        std::size_t jobs;
        long parts;  // what the part readers get
    };
    for (const Case& c : {Case{0, 4, share}, Case{3, 4, 3}, Case{1, 4, 1}, Case{0, 1, 0}}) {
        QETHostKit::ReaderRecipe recipe;
        recipe.decoderThreads = c.first;
        QETHostKit::ShareDecoderThreads(&recipe, c.jobs);
        EXPECT_EQ(recipe.decoderThreads, c.parts) << c.first << " threads, " << c.jobs << " jobs";
    }
}

// A reader of a first reader's recipe attaches to its shared index, whether
// the first one was asked for auto (which reads as the mode it became) or a
// mode of its own: one that asked for another mode would scan the file.
TEST(PartReaders, ReadersOfTheRecipeAttachToTheFirstReadersIndex) {
    const std::string path = qet_test::TestStream("mpeg2_pal_open");
    for (const char* asked : {"auto", "honour"}) {
        SCOPED_TRACE(asked);
        ComPtr<Im2vFile3> first;
        ASSERT_EQ(QETHostKit::CreateReader(&first), S_OK);
        ASSERT_EQ(QETHostKit::SetTextParam(first.get(), qetparam::kPulldown.Wide(), asked), S_OK);
        const ComBstr name = QETHostKit::MakeBstr(path);
        ASSERT_EQ(first->OpenFile(name.get()), S_OK);
        QETHostKit::ReaderRecipe recipe;
        ASSERT_EQ(QETHostKit::ReadRecipe(first.get(), path, asked, &recipe), S_OK);
        ComPtr<Im2vFile3> part;
        ASSERT_EQ(QETHostKit::OpenFromRecipe(recipe, &part), S_OK);
        ComPtr<IQETm2vIndexInspect> inspect;
        ASSERT_EQ(part->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void()), S_OK);
        LONG source = QET_INDEX_NONE;
        ASSERT_EQ(inspect->get_IndexSource(&source), S_OK);
        EXPECT_EQ(source, QET_INDEX_ATTACHED);
    }
}

// Part p makes the items p*100 .. p*100 + p % 7, the later parts faster than
// the earlier ones, so that order has to be restored.
TEST(OrderedParts, ItemsComeInPartOrderWithinTheWindow) {
    constexpr std::size_t kParts = 40, kWindow = 5;
    std::atomic<std::size_t> consumed{0}, furthest{0};
    std::atomic<bool> beyondWindow{false};
    OrderedParts<int> run(kParts, 4, kWindow, [&](std::size_t, std::size_t part, const auto& emit) {
        std::size_t seen = furthest.load();
        while (part > seen && !furthest.compare_exchange_weak(seen, part)) {
        }
        // The consumer is in part `consumed`'s items or past them.
        if (part >= consumed.load() + kWindow + 1) beyondWindow = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200 * ((kParts - part) % 5)));
        for (std::size_t i = 0; i <= part % 7; ++i)
            if (!emit(static_cast<int>(part * 100 + i))) return;
    });
    std::vector<int> got, want;
    for (std::size_t p = 0; p < kParts; ++p)
        for (std::size_t i = 0; i <= p % 7; ++i) want.push_back(static_cast<int>(p * 100 + i));
    while (auto item = run.Next()) {
        got.push_back(*item);
        consumed = static_cast<std::size_t>(*item / 100);
    }
    EXPECT_EQ(got, want);
    EXPECT_FALSE(beyondWindow);
    EXPECT_EQ(furthest.load(), kParts - 1);
}

TEST(OrderedParts, TheFirstItemComesBeforeItsPartEnds) {
    std::atomic<bool> release{false};
    OrderedParts<int> run(3, 2, 3, [&](std::size_t, std::size_t part, const auto& emit) {
        emit(static_cast<int>(part * 10));
        while (part == 0 && !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        emit(static_cast<int>(part * 10 + 1));
    });
    EXPECT_EQ(run.Next(), 0);  // part 0 still running
    release = true;
    std::vector<int> rest;
    while (auto item = run.Next()) rest.push_back(*item);
    EXPECT_EQ(rest, (std::vector<int>{1, 10, 11, 20, 21}));
}

TEST(OrderedParts, AFailureEndsTheRunAndComesOut) {
    OrderedParts<int> run(10, 3, 4, [&](std::size_t, std::size_t part, const auto& emit) {
        if (part == 2) throw std::runtime_error("part 2 failed");
        emit(static_cast<int>(part));
    });
    std::vector<int> got;
    EXPECT_THROW(
        {
            while (auto item = run.Next()) got.push_back(*item);
        },
        std::runtime_error);
    EXPECT_LE(got.size(), 2u);
}

TEST(OrderedParts, CancelStopsWorkersAndNextEnds) {
    std::atomic<int> made{0};
    OrderedParts<int> run(4, 2, 4, [&](std::size_t, std::size_t, const auto& emit) {
        while (emit(1)) ++made;
    });
    EXPECT_EQ(run.Next(), 1);
    run.Cancel();
    EXPECT_EQ(run.Next(), std::nullopt);
}

TEST(OrderedParts, CancelFromAnotherThreadEndsAWaitingNext) {
    // Part 0 makes nothing and ends only once Next has returned: the cancel
    // itself must wake the consumer (else the test hangs).
    std::atomic<bool> returned{false};
    OrderedParts<int> run(2, 1, 2, [&](std::size_t, std::size_t, const auto&) {
        while (!returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        run.Cancel();
    });
    EXPECT_EQ(run.Next(), std::nullopt);
    returned = true;
    canceller.join();
}

TEST(OrderedParts, EachWorkerEndsOnItsOwnThreadAfterItsParts) {
    constexpr std::size_t kWorkers = 4;
    for (const bool consumeAll : {true, false}) {
        SCOPED_TRACE(consumeAll ? "run to its end" : "cancelled");
        std::mutex mutex;
        std::vector<std::thread::id> threadOf(kWorkers);
        std::vector<int> ended(kWorkers, 0);
        std::vector<bool> partAfterEnd(kWorkers, false), otherThread(kWorkers, false);
        {
            OrderedParts<int> run(
                20, kWorkers, 6,
                [&](std::size_t worker, std::size_t part, const auto& emit) {
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        if (ended[worker]) partAfterEnd[worker] = true;
                        if (threadOf[worker] == std::thread::id()) threadOf[worker] = std::this_thread::get_id();
                        if (threadOf[worker] != std::this_thread::get_id()) otherThread[worker] = true;
                    }
                    emit(static_cast<int>(part));
                },
                [&](std::size_t worker) {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++ended[worker];
                    if (threadOf[worker] != std::thread::id() && threadOf[worker] != std::this_thread::get_id())
                        otherThread[worker] = true;
                });
            int count = 0;
            while (auto item = run.Next()) {
                if (!consumeAll && ++count == 3) break;
            }
            if (consumeAll) {
                run.Join();
                std::lock_guard<std::mutex> lock(mutex);
                EXPECT_EQ(ended, std::vector<int>(kWorkers, 1)) << "Join waits for every worker's end";
            }
        }
        EXPECT_EQ(ended, std::vector<int>(kWorkers, 1));
        EXPECT_EQ(partAfterEnd, std::vector<bool>(kWorkers, false));
        EXPECT_EQ(otherThread, std::vector<bool>(kWorkers, false));
    }
}

}  // namespace
