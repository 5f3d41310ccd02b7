#include <gtest/gtest.h>

#include "tests/reader/ReaderTestSupport.h"

namespace {

using namespace reader_test;

struct Row {
    std::uint32_t code;
    std::uint32_t result;
    const char16_t* message;
};

const Row kRows[] = {
    {1, 0x80040301, u"Busy error."},
    {2, 0x80040302, u"Memory error."},
    {3, 0x80040303, u"File access error."},
    {4, 0x80040304, u"File format error."},
    {5, 0x80040305, u"Video format unsupported."},
    {6, 0x80040306, u"Audio format unsupported."},
    {7, 0x80040307, u"Invalid operation."},
    {8, 0x80040308, u"Invalid argument."},
    {9, 0x80040309, u"Control not installed."},
    {10, 0x8004030A, u"Index out of range."},
    {11, 0x80040401, u"QuickTime container not correct."},
    {12, 0x80040402, u"QuickTime video description not correct."},
    {13, 0x80040403, u"QuickTime audio description not correct."},
    {14, 0x80040404, u"QuickTime audio codec not installed."},
    {15, 0x80040405, u"QuickTime video codec is not installed."},
    {16, 0x80040501, u"AVI container not correct."},
    {17, 0x80040502, u"ACM audio codec is not installed."},
    {18, 0x80040503, u"ACM video codec is not installed."},
    {19, 0x80040601, u"DVD content protected data."},
    {20, 0x80040701, u"Output Driver error."},
    {21, 0x80040702, u"Input Driver error."},
    {22, 0x80040703, u"Mixer Driver error."},
    {23, 0x80040704, u"Aspi Driver error."},
    {24, 0x80040705, u"The stream is closed or unavailable."},
    {25, 0x80040300, u"Unexpected error."},
    {40, 0x80040300, u"Unexpected error."},
    {1000, 0x80040300, u"Unexpected error."},
    {0xFFFFFFFF, 0x80040300, u"Unexpected error."},
};

// The source is the registered ProgID when the class is registered, else absent.
void ExpectSourceMatchesRegistration(const TakenError& e) {
    LPOLESTR progId = nullptr;
    const bool registered = SUCCEEDED(ProgIDFromCLSID(CLSID_Cm2vFile3, &progId)) && progId;
    EXPECT_EQ(e.hasSource, registered);
    if (registered) {
        EXPECT_EQ(e.source, std::u16string(progId));
    }
    CoTaskMemFree(progId);
}

TEST(ErrorReport, EveryCodeGivesItsResultAndMessage) {
    ComPtr<Im2vFile3> r = NewReader();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.code);
        ClearError();
        EXPECT_EQ(static_cast<std::uint32_t>(Object(r)->ReportError(row.code)), row.result);
        TakenError e = TakeError();
        ASSERT_TRUE(e.present);
        EXPECT_EQ(e.description, row.message);
        EXPECT_EQ(e.guid, IID_Im2vFile3);
        EXPECT_FALSE(e.hasHelpFile);
        EXPECT_EQ(e.helpContext, 0u);
        ExpectSourceMatchesRegistration(e);
    }
}

TEST(ErrorReport, CodeZeroLeavesTheThreadErrorObjectAlone) {
    ComPtr<Im2vFile3> r = NewReader();
    ASSERT_EQ(static_cast<std::uint32_t>(Object(r)->ReportError(3)), 0x80040303u);
    EXPECT_EQ(Object(r)->ReportError(0), S_OK);
    TakenError e = TakeError();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.description, u"File access error.");
    EXPECT_EQ(Object(r)->ReportError(0), S_OK);
    EXPECT_FALSE(TakeError().present);
}

TEST(ErrorReport, ANewReportReplacesTheOld) {
    ComPtr<Im2vFile3> r = NewReader();
    Object(r)->ReportError(2);
    Object(r)->ReportError(9);
    EXPECT_EQ(TakeError().description, u"Control not installed.");
}

TEST(ErrorReport, CancelledOpeningHasItsOwnReport) {
    ComPtr<Im2vFile3> r = NewReader();
    ClearError();
    EXPECT_EQ(static_cast<std::uint32_t>(Object(r)->ReportCancelled()), 0x8004030Eu);
    TakenError e = TakeError();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.description, u"File Open is cancelled");  // no full stop
    EXPECT_EQ(e.guid, IID_Im2vFile3);
    ExpectSourceMatchesRegistration(e);
}

}  // namespace
