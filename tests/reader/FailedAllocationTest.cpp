// An allocation that fails inside a member: the member answers with the
// memory code instead of letting bad_alloc out.  The reader's own members
// report it (0x80040302 "Memory error."); the COM plumbing and the objects
// beside the reader give the plain E_OUTOFMEMORY and make no error object.
//
// This test program's operator new can be told to fail once, at the first
// allocation of the calling thread after it is armed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "QETm2vFile3/ComBstr.h"
#include "QETm2vFile3/TypeInfo.h"
#include "tests/reader/AdditionalParamsTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

thread_local bool failNextAllocation = false;
thread_local int failedAllocations = 0;

}  // namespace

void* operator new(std::size_t n) {
    if (failNextAllocation) {
        failNextAllocation = false;
        ++failedAllocations;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
// Every form that pairs with the plain deletes below comes from malloc too:
// a form left to the runtime would be freed here by the wrong hand (AddressSanitizer
// reports the mismatch).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using reader_test::ClearError;
using reader_test::TakeError;

// Runs call with the first allocation on this thread failing; the call must
// have reached that allocation.
HRESULT WithFailedAllocation(const std::function<HRESULT()>& call) {
    failedAllocations = 0;
    ClearError();
    failNextAllocation = true;
    const HRESULT hr = call();
    failNextAllocation = false;
    EXPECT_EQ(failedAllocations, 1) << "the member allocated nothing";
    return hr;
}

// A path longer than any string kept without allocating.
const ComBstr& LongPath() {
    static const ComBstr path(u"/nonexistent/a-path-long-enough-to-need-its-own-storage.m2v");
    return path;
}

class FailedAllocation : public open_test::OpenFileTest {};

TEST_F(FailedAllocation, ReaderMembersReportTheMemoryError) {
    // An opening whose settings document was refused, so that there is a
    // reason to hand out.
    ComPtr<Im2vFile3> opened = reader_test::NewReader();
    ASSERT_EQ(params_test::SetDocument(opened, u"<not a settings document"), S_OK);
    ASSERT_EQ(open_test::Open(opened, qet_test::TestStream("mpeg2_pal_open")), S_OK);
    ASSERT_FALSE(params_test::SettingsRefusalOf(opened).empty());
    ComPtr<IQETm2vIndexInspect> inspect = open_test::Inspect(opened);
    ComPtr<Im2vFile3> closed = reader_test::NewReader();

    struct Row {
        const char* member;
        std::function<HRESULT()> call;
    };
    BSTR reason = nullptr;
    VARIANT_BOOL isStream = VARIANT_FALSE;
    const Row rows[] = {
        {"OpenFile", [&] { return closed->OpenFile(LongPath().get()); }},
        {"Is_m2vFile", [&] { return closed->Is_m2vFile(LongPath().get(), &isStream); }},
        {"get_SettingsRefusal", [&] { return inspect->get_SettingsRefusal(&reason); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        EXPECT_EQ(static_cast<std::uint32_t>(WithFailedAllocation(row.call)), 0x80040302u);
        const reader_test::TakenError error = TakeError();
        EXPECT_TRUE(error.present);
        EXPECT_EQ(error.description, u"Memory error.");
    }
    EXPECT_EQ(reason, nullptr);
    LONG status = -1;
    ASSERT_EQ(closed->get_Status(&status), S_OK);
    EXPECT_EQ(status, 0) << "the failed opening left the reader closed";
    // The reader works on once memory is there again.
    EXPECT_FALSE(params_test::SettingsRefusalOf(opened).empty());
}

TEST_F(FailedAllocation, PlumbingAndTheObjectsBesideTheReaderGiveThePlainCode) {
    ComPtr<Im2vFile3> r = reader_test::NewReader();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(r.As(IID_IConnectionPointContainer, &container), S_OK);
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(r->GetTypeInfo(0, 0, info.put()), S_OK);

    struct Row {
        const char* member;
        std::function<HRESULT()> call;
    };
    ComPtr<IEnumConnectionPoints> made;
    BSTR names[4] = {};
    UINT count = 99;
    const Row rows[] = {
        {"EnumConnectionPoints", [&] { return container->EnumConnectionPoints(made.put()); }},
        {"IEnumConnectionPoints::Clone", [&] { return points->Clone(made.put()); }},
        // SkipData and the name of its parameter.
        {"ITypeInfo::GetNames", [&] { return info->GetNames(300019, names, 4, &count); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        EXPECT_EQ(WithFailedAllocation(row.call), E_OUTOFMEMORY);
        EXPECT_FALSE(TakeError().present);
        EXPECT_FALSE(made);
    }
    EXPECT_EQ(names[0], nullptr);
    // Nothing was left half done: the same calls succeed afterwards.
    EXPECT_EQ(points->Clone(made.put()), S_OK);
    EXPECT_TRUE(made);
    EXPECT_EQ(info->GetNames(300019, names, 4, &count), S_OK);
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
}

}  // namespace
