// The file name argument of OpenFile and Is_m2vFile: both read a host's
// string the same way, up to its first NUL, a null string being empty.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/reader/OpenFileTestSupport.h"

namespace {

using namespace open_test;
using reader_test::NewReader;
using reader_test::PlainSink;
using reader_test::TakeError;

constexpr HRESULT kFileAccess = MakeHResult(0x80040303u);
constexpr VARIANT_BOOL kUnwritten = 77;

class HostString : public OpenFileTest {};

TEST_F(HostString, OpenFileAndIsM2vFileReadANameAlike) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const std::u16string wide = QETPlatform::Utf8ToUtf16(path);
    const double fullDuration = indexer_test::ReferenceIndex(path).duration;
    ASSERT_GT(fullDuration, 0.0);

    struct Case {
        const char* what;
        std::optional<std::u16string> text;  // nullopt: a null BSTR
        bool plain;                          // a bare wide string, no length prefix
        bool namesTheFile;
    };
    const Case cases[] = {
        {"the name", wide, false, true},
        {"a NUL after the name", wide + u'\0' + u"/tail.m2v", false, true},
        {"a NUL first", u'\0' + wide, false, false},
        {"empty", u"", false, false},
        {"null", std::nullopt, false, false},
        {"a plain wide string", wide, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ComBstr> owned;
        if (c.text && !c.plain) owned.emplace(*c.text);
        BSTR name = owned ? owned->get() : c.plain ? const_cast<BSTR>(c.text->c_str()) : nullptr;

        VARIANT_BOOL looks = kUnwritten;
        const HRESULT tested = NewReader()->Is_m2vFile(name, &looks);

        PlainSink sink;  // before the reader, which releases it when it ends
        ComPtr<Im2vFile3> reader = NewReader();
        DWORD cookie = 0;
        ASSERT_EQ(reader_test::EventsPoint(reader)->Advise(&sink, &cookie), S_OK);
        // Gives up after 50 polls so that a hang shows as a failure.
        sink.onCall = [&](SHORT* cancel) {
            if (sink.calls.size() > 50) *cancel = -1;
            return S_OK;
        };
        reader_test::ClearError();
        const HRESULT opened = reader->OpenFile(name);
        const std::u16string openError = TakeError().description;

        if (c.namesTheFile) {
            EXPECT_EQ(tested, S_OK);
            EXPECT_EQ(looks, VARIANT_TRUE);
            EXPECT_EQ(opened, S_OK);
            EXPECT_EQ(StatusOf(reader), 1);
            EXPECT_EQ(DurationOf(reader), fullDuration);
        } else {
            EXPECT_EQ(tested, kFileAccess);
            EXPECT_EQ(looks, kUnwritten);
            EXPECT_EQ(opened, kFileAccess);
            EXPECT_EQ(openError, u"File access error.");
            EXPECT_EQ(StatusOf(reader), 0);
        }
    }
}

}  // namespace
