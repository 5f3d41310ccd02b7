// Many indexers of one file in separate processes (the indexer_race helper):
// however many open it and whenever they come, the file is scanned once while
// any of them holds its index; killed builders leave nothing that blocks or
// stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "indexer/CIndexer.h"
#include "tests/indexer/CIndexerTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using qet_test::ChildProcess;

// What a helper reports when it has its index: the IndexSource as a number, and the digest of the
// tables it holds.
struct Done {
    int source = -1;
    std::string digest;
};

// A missing line and a line with another first word both give nullopt. Only that word is checked,
// so a line cut short after it shows up later as a digest mismatch.
std::optional<Done> ParseDone(const std::optional<std::string>& line) {
    if (!line) return std::nullopt;
    std::istringstream in(*line);
    std::string word;
    Done d;
    in >> word >> d.source >> d.digest;
    if (word != "done") return std::nullopt;
    return d;
}

// The digest the helper prints, of an index held here.
std::string DigestOf(const indexer_test::PlainIndex& index) {
    std::uint64_t h = 1469598103934665603ull;
    // The order of the bytes is part of the result, so duration, seek, PTS and offsets must be
    // mixed in the same order as in the helper. The multiplication wraps modulo 2^64.
    auto mix = [&h](const void* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    mix(&index.duration, sizeof index.duration);
    for (std::uint32_t i = 0; i < index.seek.Length(); ++i) mix(&index.seek[i], 8);
    for (std::uint32_t i = 0; i < index.pts.Length(); ++i) mix(&index.pts[i], 8);
    for (std::uint32_t i = 0; i < index.offsets.Length(); ++i) mix(&index.offsets[i], 8);
    // Sixteen hex digits, padded with zeros, and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

constexpr int kScanned = static_cast<int>(NM2VIndexer::IndexSource::Scanned);
constexpr int kAttached = static_cast<int>(NM2VIndexer::IndexSource::Attached);

class SharedIndexRace : public indexer_test::ShmRootTest {
protected:
    void SetUp() override {
        indexer_test::ShmRootTest::SetUp();
        path_ = CopyOf("mpeg2_pal_open");
        want_ = DigestOf(indexer_test::ReferenceIndex(path_));
    }
    // A helper whose scan takes `pieces` pieces (each followed by the 50 ms pause).
    std::unique_ptr<ChildProcess> Start(const std::string& mode, std::uint64_t pieces) {
        const std::uint64_t size = std::filesystem::file_size(path_);
        auto child = std::make_unique<ChildProcess>(
            std::vector<std::string>{qet_test::HelperProgram("indexer_race"), Root(), path_,
                                     std::to_string((size + pieces - 1) / pieces), mode});
        EXPECT_TRUE(child->Started());
        return child;
    }
    // A newcomer that opens the file now attaches to the index someone holds.
    void ExpectANewcomerAttaches(std::uint64_t pieces) {
        auto next = Start("exit", pieces);
        next->Send("go 0");
        const auto again = ParseDone(next->ReadUntil("done "));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->source, kAttached);
        EXPECT_EQ(again->digest, want_);
        EXPECT_EQ(next->Wait(), 0);
    }
    std::string path_;
    std::string want_;
};

TEST_F(SharedIndexRace, ConcurrentOpenersScanOncePerRoundAndLeaveNothing) {
    constexpr int kRounds = 4;
    constexpr int kOpeners = 16;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The builder holds its publication until every opener has had its
        // first look: all of them come while the file is being built, however
        // slowly a loaded machine starts them.
        std::vector<std::unique_ptr<ChildProcess>> openers;
        for (int i = 0; i < kOpeners; ++i) openers.push_back(Start("gate", 3));
        for (auto& o : openers) o->Send("go 0");
        for (auto& o : openers) ASSERT_EQ(o->ReadUntil("looked"), "looked");
        for (auto& o : openers) o->Send("next");
        int scans = 0;
        for (auto& o : openers) {
            const auto done = ParseDone(o->ReadUntil("done "));
            ASSERT_TRUE(done);
            EXPECT_EQ(done->digest, want_);
            EXPECT_TRUE(done->source == kScanned || done->source == kAttached) << done->source;
            scans += done->source == kScanned;
        }
        EXPECT_EQ(scans, 1);
        for (auto& o : openers) EXPECT_EQ(o->Wait(), 0);
        EXPECT_TRUE(ScopeObjects().empty()) << ScopeObjects().front();
    }
}

TEST_F(SharedIndexRace, OpenersComingAtRandomMomentsOfTheScanAllAttach) {
    std::random_device seeder;
    // The seed goes into the trace so that the delays of a failed run can be drawn again.
    const unsigned seed = seeder();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Sixteen pieces: the scan takes at least 800 ms; openers come within 300
    // of the builder's claim.
    auto builder = Start("exit", 16);
    std::vector<std::unique_ptr<ChildProcess>> late;
    for (int i = 0; i < 8; ++i) late.push_back(Start("exit", 16));
    builder->Send("go 0");
    // Without this wait a late opener with a delay near 0 could claim the file first, and the
    // builder would not be the one that scans.
    ASSERT_TRUE(builder->ReadUntil("looked"));
    for (auto& o : late) o->Send("go " + std::to_string(std::uniform_int_distribution<int>(0, 300)(random)));
    const auto built = ParseDone(builder->ReadUntil("done "));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->source, kScanned);
    EXPECT_EQ(built->digest, want_);
    // The builder is gone before the late ones attach, and took nothing with it.
    EXPECT_EQ(builder->Wait(), 0);
    for (auto& o : late) {
        const auto done = ParseDone(o->ReadUntil("done "));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->source, kAttached);
        EXPECT_EQ(done->digest, want_);
    }
    for (auto& o : late) EXPECT_EQ(o->Wait(), 0);
    EXPECT_TRUE(ScopeObjects().empty()) << ScopeObjects().front();
}

TEST_F(SharedIndexRace, BuilderKilledAtRandomMomentsLeavesTheNextOpenerAWholeIndex) {
    std::random_device seeder;
    const unsigned seed = seeder();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        auto builder = Start("hold", 6);
        auto waiter = Start("hold", 6);
        builder->Send("go 0");
        waiter->Send("go 20");
        // From before the claim to past the publication (about 300 ms of scan).
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        builder->Kill();
        const auto done = ParseDone(waiter->ReadUntil("done "));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->digest, want_);
        // A newcomer finds what the waiter holds.
        ExpectANewcomerAttaches(6);
        EXPECT_EQ(waiter->Wait(), 0);
        EXPECT_TRUE(ScopeObjects().empty()) << ScopeObjects().front();
    }
}

TEST_F(SharedIndexRace, BuilderKilledAtEachStepOfThePublicationLeavesTheNextOpenerAWholeIndex) {
    for (int killAt = 1; killAt <= 5; ++killAt) {
        SCOPED_TRACE("killed after publication step " + std::to_string(killAt));
        auto builder = Start("steps", 2);
        builder->Send("go 0");
        // Each earlier step is answered with "next", but the last one is not, so the builder is
        // still standing at that step when it is killed. With killAt 3, steps 1 and 2 are released
        // and step 3 is held.
        for (int step = 1; step < killAt; ++step) {
            ASSERT_EQ(builder->ReadUntil("step "), "step " + std::to_string(step));
            builder->Send("next");
        }
        ASSERT_EQ(builder->ReadUntil("step "), "step " + std::to_string(killAt));
        auto waiter = Start("hold", 2);
        waiter->Send("go 0");
        // After step 5 the index is published, so the waiter can attach without ever reporting a
        // wait.
        if (killAt < 5) {
            // Not published yet: the waiter names the builder it waits on.
            EXPECT_EQ(waiter->ReadUntil("waiting "), "waiting " + std::to_string(builder->Pid()));
        }
        builder->Kill();
        const auto done = ParseDone(waiter->ReadUntil("done "));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->digest, want_);
        EXPECT_EQ(waiter->Wait(), 0);
        EXPECT_TRUE(ScopeObjects().empty()) << ScopeObjects().front();
    }
}

TEST_F(SharedIndexRace, AStoppedBuilderIsNamedToItsWaitersAndResumes) {
    // Held before its publication until told (see below).
    auto builder = Start("steps", 8);
    builder->Send("go 0");
    // Its first look claimed the file: nobody else was there.
    ASSERT_EQ(builder->ReadUntil("looked"), "looked");
    NM2VIndexer::CIndexer waiter(QETPlatform::Utf8ToUtf16(path_));
    NM2VIndexer::Sharing sharing;
    for (int i = 0; i < 6000 && sharing.state != NM2VIndexer::ShareState::WaitingForBuilder; ++i) {
        EXPECT_FALSE(waiter.PollComplete());
        sharing = waiter.GetSharing();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(sharing.state, NM2VIndexer::ShareState::WaitingForBuilder);
    EXPECT_EQ(sharing.builderPid, builder->Pid());
    ASSERT_EQ(::kill(builder->Pid(), SIGSTOP), 0);
    const double stuck = waiter.GetProgress();
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(waiter.PollComplete());
    }
    EXPECT_EQ(waiter.GetProgress(), stuck);
    EXPECT_EQ(waiter.GetSharing().state, NM2VIndexer::ShareState::WaitingForBuilder);
    ASSERT_EQ(::kill(builder->Pid(), SIGCONT), 0);
    for (int step = 1; step <= 5; ++step) builder->Send("next");
    bool complete = false;
    for (int i = 0; i < 6000 && !complete; ++i) {
        complete = waiter.PollComplete();
        if (!complete) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(complete);
    EXPECT_EQ(waiter.Source(), NM2VIndexer::IndexSource::Attached);
    EXPECT_EQ(waiter.GetSharing().state, NM2VIndexer::ShareState::Shared);
}

TEST_F(SharedIndexRace, AStoppedBuilderHoldsNobodyPastTheStallLimitAndItsIndexStaysShared) {
    // Held before its publication until told: it cannot finish before it is
    // stopped, however late the stop comes.
    auto builder = Start("steps", 8);
    builder->Send("go 0");
    ASSERT_EQ(builder->ReadUntil("looked"), "looked");
    ASSERT_EQ(::kill(builder->Pid(), SIGSTOP), 0);
    const auto stopped = std::chrono::steady_clock::now();
    NM2VIndexer::CIndexer waiter(QETPlatform::Utf8ToUtf16(path_));
    bool complete = false;
    bool waited = false;
    // The stall limit, and a margin for a loaded machine.
    const auto limit = NM2VIndexer::kBuilderStallLimit + std::chrono::seconds(10);
    while (!complete && std::chrono::steady_clock::now() - stopped < limit) {
        complete = waiter.PollComplete();
        waited = waited || waiter.GetSharing().state == NM2VIndexer::ShareState::WaitingForBuilder;
        if (!complete) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(complete) << "still waiting 20 s after the builder stopped";
    EXPECT_TRUE(waited);
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, NM2VIndexer::kBuilderStallLimit);
    EXPECT_EQ(waiter.Source(), NM2VIndexer::IndexSource::Scanned);
    const NM2VIndexer::Sharing sharing = waiter.GetSharing();
    EXPECT_EQ(sharing.state, NM2VIndexer::ShareState::Private);
    EXPECT_EQ(sharing.reason, "process " + std::to_string(builder->Pid()) + " has made no progress for 10 s");
    EXPECT_EQ(sharing.builderPid, builder->Pid());
    EXPECT_EQ(waiter.WithIndex([](double duration, const auto& seek, const auto& pts, const auto& offsets) {
        indexer_test::PlainIndex index;
        index.duration = duration;
        EXPECT_EQ(index.seek.CopyFrom(seek), QETPlatform::ErrorCode::None);
        EXPECT_EQ(index.pts.CopyFrom(pts), QETPlatform::ErrorCode::None);
        EXPECT_EQ(index.offsets.CopyFrom(offsets), QETPlatform::ErrorCode::None);
        return DigestOf(index);
    }),
              want_);

    // The builder resumes and publishes as if nothing had happened; the next
    // opener attaches to its index.
    ASSERT_EQ(::kill(builder->Pid(), SIGCONT), 0);
    for (int step = 1; step <= 5; ++step) builder->Send("next");
    const auto built = ParseDone(builder->ReadUntil("done "));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->source, kScanned);
    EXPECT_EQ(built->digest, want_);
    ExpectANewcomerAttaches(8);
    EXPECT_EQ(builder->Wait(), 0);
}

}  // namespace
