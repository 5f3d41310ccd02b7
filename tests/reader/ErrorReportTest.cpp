/*
 * Checks how the reader turns an internal error code into an HRESULT and a COM error object for
 * the calling thread. A table gives the expected result and message for each code in the tabled
 * range, and other non-zero codes must share one general report. ExpectReport clears the thread's
 * error object, reports a code and takes the new object away for comparison. That order matters
 * because the object is state shared by all calls on the thread. The remaining tests cover code
 * zero, a second report and a cancelled opening.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

#include "platform/ErrorCode.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using namespace reader_test;

using QETPlatform::ErrorCode;

struct Expected {
    // Unsigned, because values such as 0x80040301 do not fit a signed 32-bit integer and would be
    // a narrowing error in the braces; results are cast before they are compared.
    std::uint32_t result;
    const char16_t* message;
};

// Result and message of each tabled code, Busy first.
const Expected kTabled[] = {
    {0x80040301, u"Busy error."},
    {0x80040302, u"Memory error."},
    {0x80040303, u"File access error."},
    {0x80040304, u"File format error."},
    {0x80040305, u"Video format unsupported."},
    {0x80040306, u"Audio format unsupported."},
    {0x80040307, u"Invalid operation."},
    {0x80040308, u"Invalid argument."},
    {0x80040309, u"Control not installed."},
    {0x8004030A, u"Index out of range."},
    {0x80040401, u"QuickTime container not correct."},
    {0x80040402, u"QuickTime video description not correct."},
    {0x80040403, u"QuickTime audio description not correct."},
    {0x80040404, u"QuickTime audio codec not installed."},
    {0x80040405, u"QuickTime video codec is not installed."},
    {0x80040501, u"AVI container not correct."},
    {0x80040502, u"ACM audio codec is not installed."},
    {0x80040503, u"ACM video codec is not installed."},
    {0x80040601, u"DVD content protected data."},
    {0x80040701, u"Output Driver error."},
    {0x80040702, u"Input Driver error."},
    {0x80040703, u"Mixer Driver error."},
    {0x80040704, u"Aspi Driver error."},
    {0x80040705, u"The stream is closed or unavailable."},
};
// The test finds a row by code minus first code, so the table needs exactly one row per code, in
// code order. A code added at the end of the range without a row stops the build here.
static_assert(std::size(kTabled) == static_cast<std::size_t>(QETPlatform::kLastTabledCode) -
                                        static_cast<std::size_t>(QETPlatform::kFirstTabledCode) + 1);

const Expected kUnexpected = {0x80040300, u"Unexpected error."};

// Codes without a row of their own.
const ErrorCode kUntabled[] = {static_cast<ErrorCode>(25), ErrorCode::Unexpected, static_cast<ErrorCode>(1000),
                               static_cast<ErrorCode>(0xFFFFFFFF)};

// The source is the registered ProgID when the class is registered, else absent.
void ExpectSourceMatchesRegistration(const TakenError& e) {
    // The lookup allocates the string, so it is freed at the end of the function; CoTaskMemFree
    // accepts the null left when the class is not registered.
    LPOLESTR progId = nullptr;
    const bool registered = SUCCEEDED(ProgIDFromCLSID(CLSID_Cm2vFile3, &progId)) && progId;
    EXPECT_EQ(e.hasSource, registered);
    if (registered) {
        EXPECT_EQ(e.source, std::u16string(progId));
    }
    CoTaskMemFree(progId);
}

// Checks one report from start to finish. Clearing first means that an object found afterwards can
// only come from this call.
void ExpectReport(Cm2vFile3* object, ErrorCode code, const Expected& expected) {
    SCOPED_TRACE(static_cast<std::uint32_t>(code));
    ClearError();
    EXPECT_EQ(static_cast<std::uint32_t>(object->ReportError(code)), expected.result);
    TakenError e = TakeError();
    // Stops here when there is no error object, since the fields compared below would mean
    // nothing.
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.description, expected.message);
    EXPECT_EQ(e.guid, IID_Im2vFile3);
    EXPECT_FALSE(e.hasHelpFile);
    EXPECT_EQ(e.helpContext, 0u);
    ExpectSourceMatchesRegistration(e);
}

TEST(ErrorReport, EveryCodeGivesItsResultAndMessage) {
    ComPtr<Im2vFile3> r = NewReader();
    const auto first = static_cast<std::uint32_t>(QETPlatform::kFirstTabledCode);
    const auto last = static_cast<std::uint32_t>(QETPlatform::kLastTabledCode);
    for (std::uint32_t value = first; value <= last; ++value)
        ExpectReport(Object(r), static_cast<ErrorCode>(value), kTabled[value - first]);
    for (ErrorCode code : kUntabled) ExpectReport(Object(r), code, kUnexpected);
}

TEST(ErrorReport, CodeZeroLeavesTheThreadErrorObjectAlone) {
    ComPtr<Im2vFile3> r = NewReader();
    ASSERT_EQ(static_cast<std::uint32_t>(Object(r)->ReportError(ErrorCode::FileAccess)), 0x80040303u);
    // Code zero is a success and must neither set nor clear anything, so the file access report
    // from the line before is still there to take.
    EXPECT_EQ(Object(r)->ReportError(ErrorCode::None), S_OK);
    TakenError e = TakeError();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.description, u"File access error.");
    EXPECT_EQ(Object(r)->ReportError(ErrorCode::None), S_OK);
    // TakeError above removed the object, so finding none now shows that code zero does not create
    // one either.
    EXPECT_FALSE(TakeError().present);
}

TEST(ErrorReport, ANewReportReplacesTheOld) {
    ComPtr<Im2vFile3> r = NewReader();
    Object(r)->ReportError(ErrorCode::Memory);
    Object(r)->ReportError(ErrorCode::NotInstalled);
    // The thread holds one error object, so the later report is the one found and the memory error
    // is gone.
    EXPECT_EQ(TakeError().description, u"Control not installed.");
}

TEST(ErrorReport, CancelledOpeningHasItsOwnReport) {
    ComPtr<Im2vFile3> r = NewReader();
    ClearError();
    // This result has no row in the table above, so it is checked here by itself, with its own
    // message.
    EXPECT_EQ(static_cast<std::uint32_t>(Object(r)->ReportCancelled()), 0x8004030Eu);
    TakenError e = TakeError();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.description, u"File Open is cancelled");  // no full stop
    EXPECT_EQ(e.guid, IID_Im2vFile3);
    ExpectSourceMatchesRegistration(e);
}

}  // namespace
