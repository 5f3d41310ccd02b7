// The lock rule of every row of the member table: while OpenFile holds the
// object lock (its sink is parked in the first progress event), each member
// is called by dispatch id from a thread of its own.  The three lock-free
// members must return; every other member must still be waiting when the
// sink lets go, and must then complete.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ManualResetEvent.h"
#include "reader/MemberTable.h"
#include "tests/reader/DispatchTestSupport.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using dispatch_test::Var;
using QETPlatform::ManualResetEvent;
using namespace std::chrono_literals;

// Guards against a hang only; a correct reader never reaches it.
constexpr auto kHangGuard = 60s;
// How long a member that wrongly takes no lock gets to show it by returning.
constexpr auto kGrace = 300ms;

Var DefaultArgument(VARTYPE type) {
    switch (type) {
        case VT_I4:
            return Var::I4(0);
        case VT_R8:
            return Var::R8(0.0);
        case VT_BOOL:
            return Var::Bool(false);
        case VT_BSTR:
            return Var::Path("/nonexistent/lock-test.m2v");
        case VT_UNKNOWN:
            return Var::Unknown(nullptr);
        default:
            return Var();
    }
}

struct Probe {
    const QETReader::MemberEntry* member = nullptr;
    ManualResetEvent done;
    std::atomic<HRESULT> hr{E_FAIL};
    std::atomic<HRESULT> scode{S_OK};
    std::thread thread;
};

void CallMember(IDispatch* d, Probe* p) {
    const QETReader::MemberEntry& m = *p->member;
    std::vector<Var> args;
    for (std::size_t k = 0; k < m.InCount(); ++k) args.push_back(DefaultArgument(m.params[k].type));
    std::vector<const Var*> pointers;
    for (const Var& a : args) pointers.push_back(&a);
    dispatch_test::Call c = dispatch_test::Invoke(d, m.id, static_cast<WORD>(m.kind), pointers);
    p->scode = c.excep.scode;
    p->hr = c.hr;
    p->done.Set();
}

std::string NameOf(const Probe& p) {
    std::string s(p.member->name.begin(), p.member->name.end());
    return p.member->kind == QETReader::MemberKind::PropertyPut ? s + " (put)" : s;
}

TEST(MemberTableLock, EveryMemberButTheThreeLockFreeOnesWaitsForTheObjectLock) {
    // Declared first: the reader releases its sinks when it goes.
    reader_test::PlainSink sink;
    ComPtr<Im2vFile3> reader = reader_test::NewReader();
    ManualResetEvent holding, release;
    std::atomic<int> events{0};
    sink.onCall = [&](SHORT* cancel) {
        if (events++ == 0) {
            holding.Set();
            release.Wait();
            *cancel = -1;  // end this opening at its first event
        }
        return S_OK;
    };
    DWORD cookie = 0;
    ASSERT_EQ(reader_test::EventsPoint(reader)->Advise(&sink, &cookie), S_OK);

    Var name = Var::Path("/nonexistent/held-open.m2v");
    std::atomic<HRESULT> openResult{E_FAIL};
    std::thread opener([&] { openResult = reader->OpenFile(name.v.bstrVal); });
    ASSERT_TRUE(holding.WaitFor(kHangGuard));

    auto members = QETReader::ReaderMembers();
    std::vector<std::unique_ptr<Probe>> probes;
    for (const QETReader::MemberEntry& m : members) {
        probes.push_back(std::make_unique<Probe>());
        probes.back()->member = &m;
    }
    for (auto& p : probes) p->thread = std::thread(CallMember, reader.get(), p.get());

    for (auto& p : probes) {
        if (p->member->lock == QETReader::LockRule::None) {
            EXPECT_TRUE(p->done.WaitFor(kHangGuard)) << NameOf(*p) << " waited for the lock";
        }
    }
    std::this_thread::sleep_for(kGrace);
    for (auto& p : probes) {
        if (p->member->lock == QETReader::LockRule::None) continue;
        EXPECT_FALSE(p->done.IsSet()) << NameOf(*p) << " ran while another thread held the object lock";
    }

    release.Set();
    opener.join();
    for (auto& p : probes) {
        EXPECT_TRUE(p->done.WaitFor(kHangGuard)) << NameOf(*p) << " never completed";
        p->thread.join();
    }
    EXPECT_EQ(openResult.load(), static_cast<HRESULT>(0x8004030Eu));
    for (auto& p : probes) EXPECT_NE(p->scode.load(), E_NOTIMPL) << NameOf(*p) << " is not implemented";
}

}  // namespace
