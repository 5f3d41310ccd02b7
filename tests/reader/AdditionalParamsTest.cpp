// SetAdditionalParam / GetAdditionalParam: which names and values count, when
// a document is stored, and what an open reader hands out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/SettingsExport.h"
#include "tests/reader/AdditionalParamsTestSupport.h"

namespace {

using namespace params_test;
using open_test::IndexSourceOf;
using open_test::Open;
using open_test::StatusOf;

// The result Open gives when the sink asks to cancel; only the last test provokes it.
constexpr HRESULT kCancelled = MakeHResult(0x8004030Eu);

// Each test works on its own copy of a stream and asks one question after opening it: did the
// index come from a scan or from a stored document. That source is the visible sign of whether
// SetAdditionalParam kept something.
class AdditionalParams : public open_test::OpenFileTest {
protected:
    // A document for path made from its scanned index, by the export itself.
    static std::u16string DocumentFor(const std::string& path) {
        // The index and the facts come from the test's reference helpers and not from a reader, so
        // a document built here can serve as the expected value for what a reader hands out.
        const auto index = indexer_test::ReferenceIndex(path);
        const QETIndex::StreamFacts facts = indexer_test::ReferenceFacts(path);
        const auto identity = QETPlatform::ReadFileIdentity(QETPlatform::Utf8ToUtf16(path));
        EXPECT_TRUE(identity.has_value());
        std::u16string document;
        // The first time stamp is passed on its own as well, so the index must have at least one
        // entry. A missing identity has already failed the expectation above and goes in as null,
        // which avoids dereferencing an empty optional.
        EXPECT_TRUE(NM2VSettings::ExportSettings(document, QETPlatform::Utf8ToUtf16(path), index.duration, index.seek,
                                                 index.pts, index.offsets, index.pts[0], &index.numbers, {}, {}, &facts,
                                                 identity ? &*identity : nullptr));
        return document;
    }
    // Opens path, tells how the index was obtained, closes again.
    static LONG SourceOfOpening(const ComPtr<Im2vFile3>& reader, const std::string& path) {
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. The
        // source is then read before CloseFile, while the reader is still open.
        EXPECT_EQ(Open(reader, path), S_OK);
        const LONG source = IndexSourceOf(reader);
        reader->CloseFile();
        return source;
    }
};

// GetDocument itself expects S_OK, VT_BSTR and a pointer that is not null, so "empty" here means a
// real string of length 0 and not a missing value.
TEST_F(AdditionalParams, NewOrClosedReaderGivesAnEmptyString) {
    auto reader = reader_test::NewReader();
    EXPECT_EQ(GetDocument(reader), u"");
    ASSERT_EQ(reader->CloseFile(), S_OK);
    EXPECT_EQ(GetDocument(reader), u"");
    // A stored document is not what Get reports: only an index is.
    SetDocument(reader, DocumentFor(CopyOf("mpeg2enc_film")));
    EXPECT_EQ(GetDocument(reader), u"");
}

TEST_F(AdditionalParams, OpenReaderGivesTheDocumentOfItsIndex) {
    // The copy's name holds the characters XML must escape, so the check for the escaped path
    // below has something to find.
    const std::string path = CopyOf("mpeg2_no_b", "clip & <one>.m2v");
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    const std::u16string document = GetDocument(reader);
    EXPECT_TRUE(document == DocumentFor(path));
    EXPECT_NE(document.find(u"clip &amp; &lt;one&gt;.m2v</VideoFilePath>"), std::u16string::npos);
    // The same text every time, and the name counts only up to its first NUL.
    EXPECT_TRUE(GetDocument(reader) == document);
    // The NUL is added as a character, so it and the tail count in the length of the name that is
    // passed.
    EXPECT_TRUE(GetDocument(reader, std::u16string(kSettingsName) + u'\0' + u"tail") == document);
}

TEST_F(AdditionalParams, OtherNamesLeaveTheValueAsPassed) {
    const std::string path = CopyOf("mpeg2enc_film");
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    // The last name needs its explicit length: 17 characters, the NUL and 3 more make 21, and
    // without it the constructor would stop at the NUL.
    const std::u16string names[] = {
        u"mediafilesettingsxml",
        u"MEDIAFILESETTINGSXML",
        u"MediaFileSettingsXm",
        u"MediaFileSettings",
        u"MediaFileSettingsXML ",
        u" MediaFileSettingsXML",
        u"",
        u"Duration",
        std::u16string(u"MediaFileSettings\0XML", 21),
    };
    for (const std::u16string& name : names) {
        SCOPED_TRACE(testing::Message() << "name of " << name.size() << " characters");
        ComBstr n(name);
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(reader->GetAdditionalParam(n.get(), &v), S_OK);
        EXPECT_EQ(v.vt, VT_EMPTY);
        // An empty VARIANT alone could not tell "left alone" from "reset to empty", so the call is
        // repeated with a value that any write would disturb.
        v.vt = VT_I4;
        v.lVal = 42;
        EXPECT_EQ(reader->GetAdditionalParam(n.get(), &v), S_OK);
        EXPECT_EQ(v.vt, VT_I4);
        EXPECT_EQ(v.lVal, 42);
    }
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(reader->GetAdditionalParam(nullptr, &v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // Nowhere to write the document: refused, not a crash.
    ComBstr other(u"Other"), name(kSettingsName);
    // The missing result pointer matters only for the name that has something to write; for any
    // other name the call still succeeds.
    EXPECT_EQ(reader->GetAdditionalParam(other.get(), nullptr), S_OK);
    EXPECT_EQ(reader->GetAdditionalParam(name.get(), nullptr), E_POINTER);
}

TEST_F(AdditionalParams, GetDoesNotFreeWhatTheValueHeldBefore) {
    const std::string path = CopyOf("mpeg2enc_film");
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    ComBstr earlier(u"held by the host");
    ComBstr name(kSettingsName);
    // The VARIANT goes in already pointing at a string that earlier still holds. If the reader
    // cleared it first, the comparison with earlier below would read freed memory.
    VARIANT v = BstrVariant(earlier.get());
    ASSERT_EQ(reader->GetAdditionalParam(name.get(), &v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_NE(v.bstrVal, earlier.get());
    EXPECT_EQ(std::u16string(earlier.get(), SysStringLen(earlier.get())), u"held by the host");
    EXPECT_TRUE(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) == DocumentFor(path));
    // By now the VARIANT holds the reader's string, so this frees the document and leaves earlier
    // alone.
    VariantClear(&v);
}

TEST_F(AdditionalParams, OnlyTheExactNameWithAPlainStringIsStored) {
    const std::string path = CopyOf("mpeg2enc_film");
    const std::u16string document = DocumentFor(path);
    ComBstr text(document);
    // A BSTR variable of its own, because the by-reference case passes its address; the end of the
    // test checks that the reader did not replace the pointer.
    BSTR byRef = text.get();
    VARIANT inner = BstrVariant(text.get());

    struct Case {
        const char* what;
        std::u16string name;
        VARIANT value;
        // The index source expected from the opening that follows the call: restored if the value
        // was stored, scanned if it was passed over.
        LONG source;
    };
    VARIANT bstrByRef;
    VariantInit(&bstrByRef);
    bstrByRef.vt = VT_BSTR | VT_BYREF;
    bstrByRef.pbstrVal = &byRef;
    VARIANT variantByRef;
    VariantInit(&variantByRef);
    variantByRef.vt = VT_VARIANT | VT_BYREF;
    variantByRef.pvarVal = &inner;
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 1;
    const std::u16string name(kSettingsName);
    // All the string values share the one buffer of text, and none is cleared here, so the final
    // check covers every case at once.
    const Case cases[] = {
        {"exact name, VT_BSTR", name, BstrVariant(text.get()), QET_INDEX_RESTORED},
        {"name with a tail after its NUL", name + u'\0' + u"x", BstrVariant(text.get()), QET_INDEX_RESTORED},
        {"lower case name", u"mediafilesettingsxml", BstrVariant(text.get()), QET_INDEX_SCANNED},
        {"name cut short", u"MediaFileSettings", BstrVariant(text.get()), QET_INDEX_SCANNED},
        {"VT_BSTR | VT_BYREF", name, bstrByRef, QET_INDEX_SCANNED},
        {"VT_VARIANT | VT_BYREF", name, variantByRef, QET_INDEX_SCANNED},
        {"VT_I4", name, number, QET_INDEX_SCANNED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each case, or a document stored by an earlier case would make a later
        // one look stored too.
        auto reader = reader_test::NewReader();
        ComBstr n(c.name);
        // The call answers S_OK whether or not it stores anything, so only the opening afterwards
        // can tell the cases apart.
        EXPECT_EQ(reader->SetAdditionalParam(n.get(), c.value), S_OK);
        EXPECT_EQ(SourceOfOpening(reader, path), c.source);
    }
    // The host's strings are neither changed nor freed.
    EXPECT_EQ(byRef, text.get());
    EXPECT_TRUE(std::u16string(text.get(), SysStringLen(text.get())) == document);
}

TEST_F(AdditionalParams, DocumentIsReadUpToItsFirstNul) {
    const std::string path = CopyOf("mpeg2enc_film");
    const std::u16string document = DocumentFor(path);
    auto reader = reader_test::NewReader();
    // The tail is malformed XML on purpose: reading past the NUL would spoil the document and
    // force a scan.
    SetDocument(reader, document + u'\0' + u"<unclosed");
    EXPECT_EQ(SourceOfOpening(reader, path), QET_INDEX_RESTORED);
    // A NUL inside cuts the document: what is left does not parse.
    SetDocument(reader, document.substr(0, 40) + u'\0' + document.substr(40));
    EXPECT_EQ(SourceOfOpening(reader, path), QET_INDEX_SCANNED);
}

TEST_F(AdditionalParams, SetWhileOpenIsIgnoredAndStoredOnceClosed) {
    const std::string path = CopyOf("mpeg2enc_film");
    const std::u16string document = DocumentFor(path);
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    // Setting while open reports success although nothing is stored; the next opening shows that
    // it was not kept for later either.
    EXPECT_EQ(SetDocument(reader, document), S_OK);
    ASSERT_EQ(reader->CloseFile(), S_OK);
    EXPECT_EQ(SourceOfOpening(reader, path), QET_INDEX_SCANNED) << "the document set while open was kept";

    EXPECT_EQ(SetDocument(reader, document), S_OK);
    EXPECT_EQ(SourceOfOpening(reader, path), QET_INDEX_RESTORED);
    EXPECT_EQ(SourceOfOpening(reader, path), QET_INDEX_RESTORED) << "CloseFile dropped the document";

    // The empty string and a null string both switch the restoring off.
    EXPECT_EQ(SetDocument(reader, u""), S_OK);
    EXPECT_EQ(SourceOfOpening(reader, path), QET_INDEX_SCANNED);
    // Stored again first, so that the scan below is due to the null string and not to the empty
    // one before it.
    EXPECT_EQ(SetDocument(reader, document), S_OK);
    ComBstr name(kSettingsName);
    EXPECT_EQ(reader->SetAdditionalParam(name.get(), BstrVariant(nullptr)), S_OK);
    EXPECT_EQ(SourceOfOpening(reader, path), QET_INDEX_SCANNED);
}

// Cancelled at 90, the reader keeps the complete index but is not open: it
// hands out the index's document and accepts a new one.
TEST_F(AdditionalParams, CancelledOnceCompleteGivesTheDocumentAndStoresOne) {
    const std::string path = CopyOf("mpeg2enc_film");
    const std::u16string document = DocumentFor(path);
    // Indexed already, so that the only event of 90 is the one after the
    // index is complete (a poll at full progress also says 90).
    auto builder = reader_test::NewReader();
    ASSERT_EQ(Open(builder, path), S_OK);
    WatchedReader r;
    // The sink has recorded the event by the time this runs, so the last entry is the current one.
    // Cancelling goes through the flag, where -1 is VARIANT_TRUE, while the callback itself
    // returns S_OK.
    r.sink.onCall = [&](SHORT* cancel) {
        if (r.sink.calls.back().percent == 90) *cancel = -1;
        return S_OK;
    };
    ASSERT_EQ(Open(r.reader, path), kCancelled);
    EXPECT_EQ(StatusOf(r.reader), 0);
    EXPECT_TRUE(GetDocument(r.reader) == document);

    EXPECT_EQ(SetDocument(r.reader, document), S_OK);
    // Closed before the next opening, so that no other reader of this test has the file open when
    // the index is restored.
    builder->CloseFile();
    // Without this the event of 90 would cancel the second opening as well, and without clearing
    // the calls the first opening's percentages would stand in front of the expected three.
    r.sink.onCall = nullptr;
    r.sink.calls.clear();
    ASSERT_EQ(Open(r.reader, path), S_OK);
    EXPECT_EQ(r.Percents(), (std::vector<LONG>{0, 90, 100}));
    EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_RESTORED);
}

}  // namespace
