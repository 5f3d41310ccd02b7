/*
 * Exercises a mutex that threads and processes find by name. Ownership belongs to the thread, not
 * to the handle: the owner may lock again through any handle and must unlock as often. An owner
 * that dies passes the mutex on, and the next one to lock it is told that it was abandoned. Peers
 * do the contending, because a second attempt from the owning thread would succeed.
 */
#include <memory>
#include <thread>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/NamedMutex.h"
#include "storage/CShareMemArray.h"

namespace {

using qet_storage_test::Peer;
using qet_storage_test::ScopedShmRoot;
using QETPlatform::NamedMutex;

class NamedMutexTest : public ScopedShmRoot {};

TEST_F(NamedMutexTest, OwningThreadMayTakeItAgainThroughAnyHandle) {
    NamedMutex a("m");
    NamedMutex b("m");
    ASSERT_TRUE(a.Valid() && b.Valid());
    Peer peer(Root(), "/x");
    ASSERT_EQ(peer.Ask("mutex m"), "valid");
    ASSERT_TRUE(a.Lock());
    ASSERT_TRUE(b.Lock());  // re-entrant, also through another handle
    EXPECT_EQ(peer.Ask("mtrylock"), "busy");
    // Two locks were taken, so this leaves one. It does not matter that the first unlock goes
    // through a and the second through b.
    a.Unlock();
    EXPECT_EQ(peer.Ask("mtrylock"), "busy");  // still held once
    b.Unlock();
    EXPECT_EQ(peer.Ask("mtrylock"), "owned clean");
    EXPECT_FALSE(a.TryLock());
    EXPECT_EQ(peer.Ask("munlock"), "unlocked");
    EXPECT_TRUE(a.TryLock());
    a.Unlock();
}

TEST_F(NamedMutexTest, DeadOwnerProcessHandsItToTheWaiter) {
    NamedMutex mine("m");  // keeps the mutex object alive throughout
    Peer owner(Root(), "/x");
    Peer waiter(Root(), "/x");
    ASSERT_EQ(owner.Ask("mutex m"), "valid");
    ASSERT_EQ(waiter.Ask("mutex m"), "valid");
    ASSERT_EQ(owner.Ask("mlock"), "owned clean");
    // Sent without waiting for the reply, which can't come until the owner has been killed.
    waiter.Send("mlock");  // blocks
    owner.Kill();
    EXPECT_EQ(waiter.Reply().value_or("<no reply>"), "owned abandoned");
    EXPECT_FALSE(mine.TryLock());
    EXPECT_EQ(waiter.Ask("munlock"), "unlocked");
    // Starts as true so that Lock has to clear it; the thread test below starts from false for the
    // opposite reason.
    bool abandoned = true;
    ASSERT_TRUE(mine.Lock(&abandoned));
    EXPECT_FALSE(abandoned);  // made consistent: no longer abandoned
    mine.Unlock();
}

TEST_F(NamedMutexTest, DeadOwnerThreadHandsItOn) {
    NamedMutex m("m");
    // The handle is destroyed without an unlock, yet the mutex counts as abandoned afterwards:
    // closing a handle does not release it, the end of the owning thread does.
    std::thread([] {
        NamedMutex inThread("m");
        ASSERT_TRUE(inThread.Lock());
        // The thread ends holding it.
    }).join();
    bool abandoned = false;
    ASSERT_TRUE(m.Lock(&abandoned));
    EXPECT_TRUE(abandoned);
    m.Unlock();
}

TEST_F(NamedMutexTest, ProcessesCreatingAndUsingItAtOnceExcludeEachOther) {
    // Every peer opens the mutex and the counter at about the same moment
    // (racing to create both), then increments the counter under the mutex.
    constexpr int kPeers = 6;
    constexpr int kRounds = 2000;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < kPeers; ++i) peers.push_back(std::make_unique<Peer>(Root(), "/x/counter.m2v"));
    for (auto& p : peers) p->Send("mutex counter-mutex");
    // Both commands are queued before any reply is read; the replies come back in the same order,
    // first the mutex and then the table.
    for (auto& p : peers) p->Send("table 9 1");
    for (auto& p : peers) ASSERT_EQ(p->Reply().value_or(""), "valid");
    for (auto& p : peers) ASSERT_NE(p->Reply().value_or("state 0"), "state 0");
    for (auto& p : peers) p->Send("inc " + std::to_string(kRounds));
    for (auto& p : peers) ASSERT_EQ(p->Reply().value_or("<no reply>"), "ok");
    QETStorage::CShareMemArray<std::int64_t> counter(u"/x/counter.m2v", 1, 9);
    ASSERT_EQ(counter.OpenState(), 1);
    std::int64_t v = 0;
    ASSERT_TRUE(counter.GetAt(0, &v));
    // 6 peers with 2000 rounds make 12000. Two peers inside the lock at once would overwrite each
    // other's increments and leave less.
    EXPECT_EQ(v, kPeers * kRounds);
}

}  // namespace
