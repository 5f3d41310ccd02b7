/*
 * Runs GuardedMember around small bodies on a new reader and checks both ways out: a returned code
 * passes unchanged, a thrown exception becomes a failure code with a description.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "reader/GuardedMember.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using namespace reader_test;
using QETReader::GuardedMember;

TEST(GuardedMember, PassesTheBodysResultThrough) {
    ComPtr<Im2vFile3> r = NewReader();
    ClearError();
    // S_FALSE is a success code other than S_OK, so flattening successes to S_OK would show here.
    EXPECT_EQ(GuardedMember(*Object(r), [] { return S_FALSE; }), S_FALSE);
    EXPECT_FALSE(TakeError().present);
}

TEST(GuardedMember, AnExceptionIsReportedInsteadOfLeaving) {
    struct Row {
        void (*thrower)();
        std::uint32_t result;
        const char16_t* message;
    };
    // The thrown 7 has no exception base class, so only a catch-all handler can turn it into
    // 0x80040300.
    const Row rows[] = {
        {[] { throw std::bad_alloc(); }, 0x80040302u, u"Memory error."},
        {[] { throw std::runtime_error("body"); }, 0x80040300u, u"Unexpected error."},
        {[] { throw 7; }, 0x80040300u, u"Unexpected error."},
    };
    ComPtr<Im2vFile3> r = NewReader();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        // The last two rows expect the same text, so a leftover error could pass for a new one.
        ClearError();
        const HRESULT hr = GuardedMember(*Object(r), [&]() -> HRESULT {
            row.thrower();
            return S_OK;
        });
        EXPECT_EQ(static_cast<std::uint32_t>(hr), row.result);
        EXPECT_EQ(TakeError().description, row.message);
    }
}

}  // namespace
