// Openings of one file by reader objects in different processes (the
// indexer_open helper), meeting through the shared index.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/reader/OpenFileTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace open_test;
using qet_test::ChildProcess;

struct OpenResult {
    unsigned hr = 0xFFFFFFFFu;
    int source = -1;
    double duration = -1;
    int entries = -1;
    std::uint64_t digest = 0;
};

// The line reads "open", result code, index source, duration, entry count, digest. The code and
// the digest are taken as text first because they are hexadecimal, which >> into a number would
// read as decimal. A line that ends early leaves digest empty, so stoull throws and the test fails
// instead of comparing defaults.
OpenResult ParseOpen(const std::string& line) {
    OpenResult r;
    std::istringstream in(line);
    std::string word, hr, digest;
    in >> word >> hr >> r.source >> r.duration >> r.entries >> digest;
    r.hr = static_cast<unsigned>(std::stoul(hr, nullptr, 16));
    r.digest = std::stoull(digest, nullptr, 16);
    return r;
}

// Skips the six characters of "event ", so "event 90" gives 90.
int EventPercent(const std::string& line) { return std::stoi(line.substr(6)); }

class OpenFileProcesses : public OpenFileTest {
protected:
    // The last argument is a piece size in bytes, rounded up so that the file never needs more
    // than the given number of pieces: 1000 bytes in 12 pieces give (1000 + 11) / 12 = 84, and 12
    // * 84 covers 1008. One piece is the whole file. pieces must not be 0.
    std::vector<std::string> Args(const std::string& path, std::uint64_t pieces) {
        const std::uint64_t size = std::filesystem::file_size(path);
        return {qet_test::HelperProgram("indexer_open"), Root(), path, std::to_string((size + pieces - 1) / pieces)};
    }
    // Reads events until one from polling (20 or more) arrives.
    static bool WaitForPolling(ChildProcess& child) {
        // Lines read here are used up, so a later ReadUntil on the same child collects only the
        // events that follow.
        while (auto line = child.ReadUntil("event ")) {
            if (EventPercent(*line) >= 20) return true;
        }
        return false;
    }
};

TEST_F(OpenFileProcesses, TwoProcessesOpenOneStreamWithOneScan) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const indexer_test::PlainIndex want = indexer_test::ReferenceIndex(path);
    ChildProcess builder(Args(path, 12));
    ASSERT_TRUE(builder.Started());
    // The builder must be scanning before the second process starts; otherwise either one could
    // become the builder and the sources expected below could change places.
    ASSERT_TRUE(WaitForPolling(builder));

    ChildProcess waiter(Args(path, 12));
    std::vector<std::string> events;
    auto waiterOpen = waiter.ReadUntil("open ", &events);
    auto builderOpen = builder.ReadUntil("open ");
    ASSERT_TRUE(waiterOpen && builderOpen);
    const OpenResult b = ParseOpen(*builderOpen);
    const OpenResult w = ParseOpen(*waiterOpen);
    EXPECT_EQ(b.hr, 0u);
    EXPECT_EQ(w.hr, 0u);
    EXPECT_EQ(b.source, QET_INDEX_SCANNED);
    EXPECT_EQ(w.source, QET_INDEX_ATTACHED);
    EXPECT_EQ(w.duration, b.duration);
    // Durations travel as text and are compared exactly, so the helper has to print enough digits
    // to give the same double back.
    EXPECT_EQ(w.duration, want.duration);
    EXPECT_EQ(w.entries, static_cast<int>(want.pts.Length()));
    EXPECT_EQ(w.digest, IndexDigest(want));
    EXPECT_EQ(b.digest, IndexDigest(want));
    // The waiter's events: 0, the builder's progress, then 90 and 100.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), "event 0");
    EXPECT_EQ(events[events.size() - 2], "event 90");
    EXPECT_EQ(events.back(), "event 100");
    bool midway = false;
    // Leaves out the first event and the closing 90 and 100: of 0, 20, 55, 90, 100 it looks at 20
    // and 55. Only a value strictly between the ends of the polling range proves partial progress.
    for (std::size_t i = 1; i + 2 < events.size(); ++i) {
        const int p = EventPercent(events[i]);
        midway = midway || (p > 20 && p < 90);
    }
    EXPECT_TRUE(midway) << "the builder's progress never showed";
    EXPECT_EQ(waiter.Wait(), 0);
    EXPECT_EQ(builder.Wait(), 0);
}

TEST_F(OpenFileProcesses, WaiterTakesOverTheBuildOfAKilledBuilder) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const indexer_test::PlainIndex want = indexer_test::ReferenceIndex(path);
    // A slow builder (40 pieces, 50 ms apart) ...
    ChildProcess builder(Args(path, 40));
    ASSERT_TRUE(WaitForPolling(builder));
    // ... a waiter that polls its record ...
    ChildProcess waiter(Args(path, 1));
    // A polling event shows that the waiter found the build already taken, so it is not scanning
    // itself when the builder is killed.
    ASSERT_TRUE(WaitForPolling(waiter));
    // ... and the builder dies in the middle of its scan.
    builder.Kill();
    std::vector<std::string> events;
    auto line = waiter.ReadUntil("open ", &events);
    ASSERT_TRUE(line) << "the waiter never finished its opening";
    const OpenResult w = ParseOpen(*line);
    EXPECT_EQ(w.hr, 0u);
    // Scanned, not attached: the waiter built the index itself. Its own piece argument of 1 makes
    // that scan a single piece.
    EXPECT_EQ(w.source, QET_INDEX_SCANNED);
    EXPECT_EQ(w.duration, want.duration);
    EXPECT_EQ(w.digest, IndexDigest(want));
    EXPECT_EQ(waiter.Wait(), 0);
}

TEST_F(OpenFileProcesses, SecondProcessOfAnIndexedFileAttachesWithoutPolling) {
    const std::string path = CopyOf("mpeg1_cif");
    ChildProcess first(Args(path, 1));
    auto firstOpen = first.ReadUntil("open ");
    // The first opening must have finished here, or the second process would meet a build in
    // progress and poll.
    ASSERT_TRUE(firstOpen);
    ChildProcess second(Args(path, 1));
    std::vector<std::string> events;
    auto secondOpen = second.ReadUntil("open ", &events);
    ASSERT_TRUE(secondOpen);
    EXPECT_EQ(events, (std::vector<std::string>{"event 0", "event 90", "event 100"}));
    const OpenResult a = ParseOpen(*firstOpen);
    const OpenResult b = ParseOpen(*secondOpen);
    EXPECT_EQ(a.source, QET_INDEX_SCANNED);
    EXPECT_EQ(b.source, QET_INDEX_ATTACHED);
    EXPECT_EQ(a.digest, b.digest);
    EXPECT_EQ(a.duration, b.duration);
}

}  // namespace
