// Storages shared between processes: storage_peer processes attach to the same
// sections as the test and as each other.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "StorageTestSupport.h"
#include "storage/IndexStorages.h"

namespace {

using namespace QETIndex;
using namespace QETStorage;
using qet_storage_test::Peer;
using qet_storage_test::ScopedShmRoot;

// A Peer is a child process given the same root as the test, which is what makes both open the
// same objects. Ask sends a command and waits for its answer; Send and Reply do the two halves
// apart, so that several peers can work at once or one can block while the test goes on.
class MultiProcessTest : public ScopedShmRoot {};

// The peers take the path as bytes and the storage classes as UTF-16. Both spellings must stay the
// same path, or test and peers would open different sections.
constexpr char kPath[] = "/media/v/clip.m2v";
constexpr char16_t kPath16[] = u"/media/v/clip.m2v";

TEST_F(MultiProcessTest, TwoProcessesSeeEachOthersWrites) {
    Peer a(Root(), kPath);
    Peer b(Root(), kPath);
    EXPECT_EQ(a.Ask("table 1 100"), "state 2");
    EXPECT_EQ(b.Ask("table 1 100"), "state 1");
    // The value needs more than 32 bits, so a table that cut its entries would be noticed.
    EXPECT_EQ(a.Ask("set 42 -123456789012"), "ok");
    EXPECT_EQ(b.Ask("get 42"), "value -123456789012");
    EXPECT_EQ(b.Ask("set 99 7"), "ok");
    EXPECT_EQ(a.Ask("get 99"), "value 7");
    CSeekStorage mine(kPath16, 100);  // and the test itself, through the storage class
    EXPECT_EQ(mine.OpenState(), 1);
    std::int64_t v = 0;
    ASSERT_TRUE(mine.GetAt(99, &v));
    EXPECT_EQ(v, 7);
}

TEST_F(MultiProcessTest, OtherCountOrIdIsAnotherSection) {
    Peer a(Root(), kPath);
    Peer b(Root(), kPath);
    Peer c(Root(), kPath);
    // The table command takes the id and then the count, and both are part of the section name. A
    // peer that changes either one gets state 2 and reads zeros instead of the 5 stored here.
    EXPECT_EQ(a.Ask("table 1 100"), "state 2");
    EXPECT_EQ(a.Ask("set 0 5"), "ok");
    EXPECT_EQ(b.Ask("table 1 101"), "state 2");
    EXPECT_EQ(b.Ask("get 0"), "value 0");
    EXPECT_EQ(c.Ask("table 5 100"), "state 2");
    EXPECT_EQ(c.Ask("get 0"), "value 0");
}

TEST_F(MultiProcessTest, OpenersComingAndGoingAlwaysReachTheLiveSection) {
    // This storage stays open throughout, so the section must outlive the peers' openings. A peer
    // that created a second section under the same name would find zero instead of 0x5EC7.
    CSeekStorage holder(kPath16, 64);
    ASSERT_EQ(holder.OpenState(), 2);
    ASSERT_TRUE(holder.SetAt(0, 0x5EC7));
    constexpr int kPeers = 6;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kPeers; ++i) peers.push_back(std::make_unique<Peer>(Root(), kPath));
    // Id 1 and count 64 select the holder's section; the expected value goes out in decimal,
    // 24263. All commands are sent before any reply is read, so the peers overlap.
    for (auto& p : peers) p->Send("churn 300 1 64 " + std::to_string(0x5EC7));
    for (auto& p : peers) EXPECT_EQ(p->Reply().value_or("<no reply>"), "bad 0");
    std::int64_t v = 0;
    ASSERT_TRUE(holder.GetAt(0, &v));
    EXPECT_EQ(v, 0x5EC7);
}

TEST_F(MultiProcessTest, ClaimsFromSeveralProcessesAtOnceGrantExactlyOne) {
    constexpr int kPeers = 8;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kPeers; ++i) peers.push_back(std::make_unique<Peer>(Root(), kPath));
    for (auto& p : peers) p->Send("status");
    // Waiting until each peer has opened its storage leaves just the claims to race. A missing
    // reply is turned into the failing state 0.
    for (auto& p : peers) ASSERT_NE(p->Reply().value_or("state 0"), "state 0");
    for (auto& p : peers) p->Send("claim");
    int granted = 0;
    for (auto& p : peers) {
        const std::string reply = p->Reply().value_or("<no reply>");
        ASSERT_EQ(reply.rfind("claim ", 0), 0u) << reply;
        // rfind with position 0 tests for a prefix, and the comparison adds 1 for a granted claim.
        // The refused peers must see status 2, indexing, as well.
        granted += reply.rfind("claim 1 ", 0) == 0;
        EXPECT_NE(reply.find(" status 2 "), std::string::npos) << reply;
    }
    EXPECT_EQ(granted, 1);
}

TEST_F(MultiProcessTest, HolderKilledWhileHoldingTheStatusMutexBlocksNobody) {
    CStatusStorage mine(kPath16);  // keeps the section and mutex alive
    Peer holder(Root(), kPath);
    Peer waiter(Root(), kPath);
    ASSERT_EQ(holder.Ask("status"), "state 1");
    ASSERT_EQ(waiter.Ask("status"), "state 1");
    ASSERT_EQ(holder.Ask("lock"), "locked");
    waiter.Send("claim");  // waits for the mutex
    // Whether the waiter is already blocked or arrives after the kill, the dead owner's mutex must
    // pass to it and the claim must go through.
    holder.Kill();
    const std::string reply = waiter.Reply().value_or("<no reply>");
    EXPECT_EQ(reply.rfind("claim 1 status 2", 0), 0u) << reply;
    // And this process is not blocked either.
    StatusRecord r;
    bool claim = true;
    // The waiter is alive and holds the claim, so this one is refused; that it returns true at all
    // shows that the mutex was released again.
    ASSERT_TRUE(mine.CheckAndClaim(&claim, &r));
    EXPECT_FALSE(claim);
    EXPECT_EQ(r.status, StatusIndexing);
}

TEST_F(MultiProcessTest, HolderStoppedWhileHoldingTheStatusMutexKeepsNoOperationWaiting) {
    Peer holder(Root(), kPath);
    ASSERT_EQ(holder.Ask("status"), "state 2");
    ASSERT_EQ(holder.Ask("lock"), "locked");
    // A stopped process is still alive, so its mutex is not handed on as that of a dead owner is.
    // The time limit on the wait is then what gets the others out.
    ASSERT_EQ(::kill(holder.Pid(), SIGSTOP), 0);
    // The section opens all the same, after the bounded wait for its mutex.
    CStatusStorage mine(kPath16);
    EXPECT_EQ(mine.OpenState(), 1);
    StatusRecord r;
    CStatusStorage::ResetRecord(r);
    const struct {
        const char* name;
        std::function<bool()> run;
    } operations[] = {
        {"claim",
         [&] {
             bool claim = true;
             return mine.CheckAndClaim(&claim, &r);
         }},
        {"write", [&] { return mine.WriteRecordLocked(r); }},
        {"progress", [&] { return mine.SetProgress(5.0); }},
        {"abandon", [&] { return mine.MarkAbandoned(); }},
    };
    // Each operation must report failure instead of working without the mutex. Three times
    // kMutexWait leaves room for a slow machine and still catches a wait without limit.
    for (const auto& op : operations) {
        SCOPED_TRACE(op.name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(op.run());
        EXPECT_LT(std::chrono::steady_clock::now() - start, ShareMemSection::kMutexWait * 3);
    }
    // The holder must run again before it can answer the unlock command. The write that follows
    // shows that the earlier failures left the storage usable.
    ASSERT_EQ(::kill(holder.Pid(), SIGCONT), 0);
    EXPECT_EQ(holder.Ask("unlock"), "unlocked");
    EXPECT_TRUE(mine.WriteRecordLocked(r));
}

TEST_F(MultiProcessTest, BuilderKilledWhileOthersHoldTheRecordLeavesAClaimableFile) {
    CStatusStorage waiter(kPath16);
    Peer builder(Root(), kPath);
    ASSERT_EQ(builder.Ask("status"), "state 1");
    ASSERT_EQ(builder.Ask("claim").rfind("claim 1 status 2", 0), 0u);
    ASSERT_EQ(builder.Ask("progress 55"), "ok");
    StatusRecord r;
    bool claim = true;
    ASSERT_TRUE(waiter.CheckAndClaim(&claim, &r));
    EXPECT_FALSE(claim);  // alive: its build stands
    EXPECT_EQ(r.progress, 55.0);
    builder.Kill();
    claim = true;
    // The waiter's storage has kept the record at indexing with progress 55. What changed is that
    // its builder is gone, and that is enough for the grant.
    ASSERT_TRUE(waiter.CheckAndClaim(&claim, &r));
    EXPECT_TRUE(claim);
    EXPECT_EQ(r.status, StatusIndexing);
}

TEST_F(MultiProcessTest, AKilledBuildersMarkerGoesWithTheFilesLastStatusStorage) {
    // This process has swept the scope already: no later sweep of its own.
    auto mine = std::make_unique<CStatusStorage>(kPath16);
    std::string marker = mine->ObjectFileName();
    // The names of a file's objects differ in their prefix alone, so swapping the first 11
    // characters turns qet_storage3_clip_... into qet_builder3_clip_....
    marker.replace(0, std::string("qet_storage").size(), "qet_builder");
    Peer builder(Root(), kPath);
    ASSERT_EQ(builder.Ask("status"), "state 1");
    ASSERT_EQ(builder.Ask("claim").rfind("claim 1 status 2", 0), 0u);
    ASSERT_TRUE(ObjectExists(marker));
    builder.Kill();
    EXPECT_TRUE(ObjectExists(marker));  // nobody holds it, nobody has removed it
    mine.reset();
    EXPECT_FALSE(ObjectExists(marker));
}

struct Leaving {
    const char* how;
    bool kill;
};

TEST_F(MultiProcessTest, AfterEveryHolderLeftANewOpenerGetsAZeroRecord) {
    for (const Leaving& l : {Leaving{"normal exit", false}, Leaving{"SIGKILL", true}}) {
        SCOPED_TRACE(l.how);
        {
            Peer a(Root(), kPath);
            Peer b(Root(), kPath);
            ASSERT_NE(a.Ask("status"), "state 0");
            ASSERT_NE(b.Ask("status"), "state 0");
            ASSERT_EQ(a.Ask("write 1 100"), "ok");
            // The peer sees the complete record and gets no claim, which proves that both really
            // share the section before they leave.
            ASSERT_EQ(b.Ask("claim").rfind("claim 0 status 1", 0), 0u);
            ASSERT_EQ(a.Ask("lock"), "locked");  // even leaving with the mutex held
            if (l.kill) {
                a.Kill();
                b.Kill();
            } else {
                EXPECT_EQ(a.Ask("quit"), "bye");
                EXPECT_EQ(b.Ask("quit"), "bye");
                EXPECT_EQ(a.Wait(), 0);
                EXPECT_EQ(b.Wait(), 0);
            }
        }
        // Made after both peers are gone, so it must find no section and create one. It ends with
        // the round, and the second way of leaving starts from nothing again.
        CStatusStorage fresh(kPath16);
        EXPECT_EQ(fresh.OpenState(), 2);
        const unsigned char* v = fresh.View();
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 6264; ++i) ASSERT_EQ(v[i], 0) << i;
        StatusRecord r;
        bool claim = true;
        ASSERT_TRUE(fresh.CheckAndClaim(&claim, &r));  // the mutex is free too
        EXPECT_TRUE(claim);
    }
}

TEST_F(MultiProcessTest, NormalExitLeavesNoObjects) {
    {
        Peer a(Root(), kPath);
        ASSERT_NE(a.Ask("status"), "state 0");
        ASSERT_NE(a.Ask("table 1 1000"), "state 0");
        // The claim is taken so that the builder marker is among the objects that have to be gone
        // after the exit.
        ASSERT_EQ(a.Ask("claim").rfind("claim 1", 0), 0u);
        EXPECT_EQ(a.Ask("quit"), "bye");
        EXPECT_EQ(a.Wait(), 0);
    }
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(ScopeDir())) left.push_back(e.path().filename());
    // The streamed part is evaluated just when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(MultiProcessTest, ObjectsOfKilledProcessesAreSweptByTheNextProcess) {
    {
        Peer a(Root(), kPath);
        ASSERT_NE(a.Ask("status"), "state 0");
        ASSERT_NE(a.Ask("table 1 1000"), "state 0");
        a.Kill();
    }
    EXPECT_FALSE(std::filesystem::is_empty(ScopeDir()));  // what the crash left
    Peer b(Root(), kPath);
    // Id 7 was not used by the killed peer, so what it left can be told from the new objects by
    // name.
    ASSERT_NE(b.Ask("table 7 1"), "state 0");  // its first opening sweeps
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(ScopeDir())) left.push_back(e.path().filename());
    // Only b's own two objects (table 7 and its mutex) remain.
    EXPECT_EQ(left.size(), 2u);
    // The text occurs in both expected names, qet_storage7_clip_... and qet_mutex7_clip_..., since
    // the id follows the prefix directly.
    for (const auto& name : left) EXPECT_NE(name.find("7_clip_"), std::string::npos) << name;
}

TEST_F(MultiProcessTest, PeerRefusesAnObjectOfAnotherOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another uid";
    CStatusStorage mine(kPath16);
    ASSERT_EQ(mine.OpenState(), 2);
    const std::string object = ObjectPath(mine.ObjectFileName());
    // The object has to exist before it can be given away, so the test opens it first. The peer
    // then finds it under uid 4242 and must not attach.
    ASSERT_EQ(::chown(object.c_str(), 4242, 4242), 0);
    Peer p(Root(), kPath);
    EXPECT_EQ(p.Ask("status"), "state 0");
    // Not the same as a refused claim: the call itself fails, since there is no usable storage
    // behind it.
    EXPECT_EQ(p.Ask("claim"), "fail");
}

}  // namespace
