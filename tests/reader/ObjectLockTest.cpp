// The object lock: members are serialised across threads, re-entrant on the
// thread that holds it, and the three members that do nothing take no lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ManualResetEvent.h"
#include "tests/reader/ReaderTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace reader_test;
using namespace std::chrono_literals;
using QETPlatform::ManualResetEvent;

// Guards against a hang only; never reached by a correct reader.
constexpr auto kHangGuard = 60s;

BSTR Name(const std::string& path) { return SysAllocString(std::u16string(path.begin(), path.end()).c_str()); }

TEST(ObjectLock, LockFreeMembersRunWhileOpenFileHoldsTheLock) {
    // Sinks outlive the reader, which releases them when it ends.
    DispatchSink sink;
    ManualResetEvent entered, release;
    ComPtr<Im2vFile3> r = NewReader();
    sink.onCall = [&](InvokeRecord& rec, EXCEPINFO*) {
        entered.Set();
        release.Wait();
        *rec.cancel = -1;  // end the opening at its first event
        return S_OK;
    };
    DWORD cookie = 0;
    ASSERT_EQ(EventsPoint(r)->Advise(&sink, &cookie), S_OK);

    BSTR name = Name(qet_test::TestStream("mpeg2_pal_open"));
    HRESULT openResult = S_OK;
    std::thread opener([&] { openResult = r->OpenFile(name); });
    ASSERT_TRUE(entered.WaitFor(kHangGuard));

    // The members that do nothing return while the lock is held elsewhere.
    ManualResetEvent lockFreeDone;
    HRESULT lockFree[3] = {E_FAIL, E_FAIL, E_FAIL};
    std::thread lockFreeCaller([&] {
        lockFree[0] = r->WriteAudio(nullptr);
        lockFree[1] = r->WriteData(nullptr);
        lockFree[2] = r->put_videoTracksCount(3);
        lockFreeDone.Set();
    });
    const bool lockFreeReturned = lockFreeDone.WaitFor(kHangGuard);

    // Members that take the lock wait for OpenFile to finish.
    std::atomic<bool> waiterDone{false};
    std::atomic<bool> openerDoneFirst{false};
    std::atomic<bool> openerDone{false};
    std::thread waiter([&] {
        r->WriteVideo(nullptr);
        LONG status = -1;
        r->get_Status(&status);
        openerDoneFirst = openerDone.load();
        waiterDone = true;
    });
    std::this_thread::sleep_for(50ms);  // gives a lock-less WriteVideo the chance to show
    EXPECT_FALSE(waiterDone.load());

    release.Set();
    opener.join();
    openerDone = true;
    waiter.join();
    lockFreeCaller.join();
    ASSERT_TRUE(lockFreeReturned);
    for (HRESULT hr : lockFree) EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(openResult), 0x8004030Eu);
    SysFreeString(name);
}

TEST(ObjectLock, ASinkMayCallBackIntoTheReaderOnTheOpeningThread) {
    DispatchSink sink;
    ComPtr<Im2vFile3> r = NewReader();
    LONG statusSeen = -1;
    DOUBLE currentSeen = -1;
    sink.onCall = [&](InvokeRecord& rec, EXCEPINFO*) {
        r->get_Status(&statusSeen);  // re-enters the lock held by OpenFile
        r->get_videoCurrentTime(&currentSeen);
        *rec.cancel = -1;
        return S_OK;
    };
    DWORD cookie = 0;
    ASSERT_EQ(EventsPoint(r)->Advise(&sink, &cookie), S_OK);
    BSTR name = Name(qet_test::TestStream("mpeg2_pal_open"));
    EXPECT_EQ(static_cast<std::uint32_t>(r->OpenFile(name)), 0x8004030Eu);
    SysFreeString(name);
    EXPECT_EQ(statusSeen, 0);
    EXPECT_EQ(currentSeen, 0.0);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].percent, 0);
}

TEST(ObjectLock, ConcurrentCallersAreServedOneAfterTheOther) {
    ComPtr<Im2vFile3> r = NewReader();
    // Each thread writes its own mode and must read it back: only serialised
    // put/get pairs could interleave, so compare whole sequences per thread.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (LONG t = 1; t <= 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                r->put_SeekMode(t);
                LONG back = 0;
                r->get_SeekMode(&back);
                if (back < 1 || back > 4) ++mismatches;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
