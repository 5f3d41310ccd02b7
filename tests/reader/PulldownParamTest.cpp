// The "Pulldown" parameter: the values it takes, and that indexes of different
// modes stay apart, in shared memory and in settings documents.
#include <gtest/gtest.h>

#include <string>

#include "tests/reader/AdditionalParamsTestSupport.h"

namespace {

using namespace params_test;
using open_test::DurationOf;
using open_test::IndexSourceOf;
using open_test::Open;

// The name under which the mode is read and written through the additional parameters.
constexpr std::u16string_view kPulldown = u"Pulldown";

// Builds on the open-sequence fixture and adds a way to open the stream in a chosen mode.
class PulldownParam : public open_test::OpenFileTest {
protected:
    // The mode is set before the opening because the index is made or looked up there. EXPECT is
    // used since ASSERT cannot appear in a function that returns a value.
    static ComPtr<Im2vFile3> OpenIn(std::u16string_view mode, const std::string& path) {
        auto reader = reader_test::NewReader();
        EXPECT_EQ(SetDocument(reader, mode, kPulldown), S_OK);
        EXPECT_EQ(Open(reader, path), S_OK);
        return reader;
    }
    // The soft telecine stream: half its pictures repeat a field.
    std::string path_ = qet_test::TestStream("mpeg2enc_pulldown");
};

TEST_F(PulldownParam, TakesTheModesAndRefusesAnythingElse) {
    auto reader = reader_test::NewReader();
    // A new reader starts in the coded mode.
    EXPECT_EQ(GetDocument(reader, kPulldown), u"coded");
    EXPECT_EQ(SetDocument(reader, u"film", kPulldown), S_OK);
    EXPECT_EQ(GetDocument(reader, kPulldown), u"film");
    EXPECT_EQ(SetDocument(reader, u"honour", kPulldown), S_OK);
    EXPECT_EQ(GetDocument(reader, kPulldown), u"honour");
    // Matching is exact: a capital letter, an empty value, another spelling, a trailing blank and
    // a longer word are all refused.
    for (std::u16string_view bad : {u"Honour", u"", u"honor", u"honour ", u"film24"}) {
        EXPECT_EQ(SetDocument(reader, bad, kPulldown), E_INVALIDARG) << QETPlatform::Utf16ToUtf8(std::u16string(bad));
    }
    // The mode is taken as text only, so an integer variant is refused whatever number it holds.
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 1;
    ComBstr name(kPulldown);
    EXPECT_EQ(reader->SetAdditionalParam(name.get(), number), E_INVALIDARG);
    EXPECT_EQ(GetDocument(reader, kPulldown), u"honour") << "a refused value changed the mode";
    EXPECT_EQ(SetDocument(reader, u"coded", kPulldown), S_OK);
    EXPECT_EQ(GetDocument(reader, kPulldown), u"coded");
}

TEST_F(PulldownParam, ReadersOfDifferentModesNeverShareAnIndex) {
    // Each reader stays open, so its index stays published.
    auto coded = OpenIn(u"coded", path_);
    // The first reader of a mode has to scan and the second attaches. The second one matters: it
    // shows that sharing works, so the scans by other modes are real separation.
    ASSERT_EQ(IndexSourceOf(coded), QET_INDEX_SCANNED);
    auto honour = OpenIn(u"honour", path_);
    EXPECT_EQ(IndexSourceOf(honour), QET_INDEX_SCANNED) << "the honour reader took the coded index";
    auto honour2 = OpenIn(u"honour", path_);
    EXPECT_EQ(IndexSourceOf(honour2), QET_INDEX_ATTACHED);
    auto coded2 = OpenIn(u"coded", path_);
    EXPECT_EQ(IndexSourceOf(coded2), QET_INDEX_ATTACHED);
    auto film = OpenIn(u"film", path_);
    EXPECT_EQ(IndexSourceOf(film), QET_INDEX_SCANNED) << "the film reader took another mode's index";
    auto film2 = OpenIn(u"film", path_);
    EXPECT_EQ(IndexSourceOf(film2), QET_INDEX_ATTACHED);
    // 72 film pictures at 29.97: 4 ticks each as coded, 5 on average honoured.
    EXPECT_NEAR(DurationOf(coded), DurationOf(coded2), 1e-9);
    EXPECT_NEAR(DurationOf(honour), DurationOf(honour2), 1e-9);
    // By the figures above, 72 * 5 = 360 ticks honoured against 72 * 4 = 288 coded, a ratio of
    // 1.25.
    EXPECT_NEAR(DurationOf(honour) / DurationOf(coded), 1.25, 0.02);
    // Every span of this stream is in cadence: film lasts what honour does.
    EXPECT_NEAR(DurationOf(film), DurationOf(honour), 1e-6);
}

TEST_F(PulldownParam, DocumentsCarryTheirModeAndAnotherModeIsRefused) {
    std::u16string honourDocument, codedDocument, filmDocument;
    {
        // Each reader is released at the end of its block. If one stayed open, its published index
        // could be attached to below, hiding whether the document was used.
        auto reader = OpenIn(u"film", path_);
        filmDocument = GetDocument(reader);
    }
    {
        auto reader = OpenIn(u"honour", path_);
        honourDocument = GetDocument(reader);
    }
    {
        auto reader = OpenIn(u"coded", path_);
        codedDocument = GetDocument(reader);
    }
    EXPECT_NE(honourDocument.find(u"<Pulldown>honour</Pulldown>"), std::u16string::npos);
    EXPECT_NE(filmDocument.find(u"<Pulldown>film</Pulldown>"), std::u16string::npos);
    // A document that names no mode counts as coded: in the cases below it is restored by a coded
    // reader and refused by an honour one.
    EXPECT_EQ(codedDocument.find(u"Pulldown"), std::u16string::npos) << "a coded document names its mode";

    // Pairs a reader's mode with a document and the index source expected. Matching modes restore
    // the index; any mismatch listed here leads to a scan.
    struct Case {
        std::u16string_view mode;
        const std::u16string* document;
        LONG source;
    } cases[] = {{u"honour", &honourDocument, QET_INDEX_RESTORED}, {u"coded", &honourDocument, QET_INDEX_SCANNED},
                 {u"honour", &codedDocument, QET_INDEX_SCANNED},   {u"coded", &codedDocument, QET_INDEX_RESTORED},
                 {u"film", &filmDocument, QET_INDEX_RESTORED},     {u"film", &honourDocument, QET_INDEX_SCANNED},
                 {u"honour", &filmDocument, QET_INDEX_SCANNED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QETPlatform::Utf16ToUtf8(std::u16string(c.mode)) +
                     (c.document == &honourDocument ? " reader, honour document"
                      : c.document == &filmDocument ? " reader, film document"
                                                    : " reader, coded document"));
        auto reader = reader_test::NewReader();
        ASSERT_EQ(SetDocument(reader, c.mode, kPulldown), S_OK);
        // Loads the whole document after the mode was set. It does not switch the reader to the
        // document's mode, or the mismatched cases would restore instead of scanning.
        ASSERT_EQ(SetDocument(reader, *c.document), S_OK);
        ASSERT_EQ(Open(reader, path_), S_OK);
        EXPECT_EQ(IndexSourceOf(reader), c.source);
        // A mismatch does not fail the opening: the file is scanned and the reason kept for the
        // caller to ask for. After a restore the reason is empty.
        const std::string why = SettingsRefusalOf(reader);
        if (c.source == QET_INDEX_SCANNED) {
            EXPECT_NE(why.find("pulldown mode"), std::string::npos) << why;
        } else {
            EXPECT_EQ(why, "");
        }
        // Whatever the document, the reader's durations are its own mode's.
        auto fresh = OpenIn(c.mode, path_);
        EXPECT_NEAR(DurationOf(reader), DurationOf(fresh), 1e-9);
    }
}

// The video format in each mode: film shows the film's rate, progressive, for
// a stream in cadence throughout; the other modes the sequence's own.
TEST_F(PulldownParam, FilmModeFormatShowsTheFilmRate) {
    // Film runs at four fifths of the sequence rate: 30000/1001 * 4/5 = 24000/1001, about 23.976
    // against 29.97 frames per second.
    struct Case {
        std::u16string_view mode;
        LONG num, den;
        bool interlaced;
    } cases[] = {{u"coded", 30000, 1001, true}, {u"honour", 30000, 1001, true}, {u"film", 24000, 1001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QETPlatform::Utf16ToUtf8(std::u16string(c.mode)));
        auto reader = OpenIn(c.mode, path_);
        // The format comes back as a plain IUnknown, so the video interface has to be queried from
        // it.
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(reader->get_videoFormat(unknown.put()), S_OK);
        ComPtr<IVideoFormat> format;
        ASSERT_EQ(unknown->QueryInterface(IID_IVideoFormat, format.put_void()), S_OK);
        LONG num = 0, den = 0;
        VARIANT_BOOL interlaced = VARIANT_FALSE;
        EXPECT_EQ(format->GetFrameRate(&num, &den), S_OK);
        EXPECT_EQ(format->GetInterlaced(&interlaced), S_OK);
        EXPECT_EQ(num, c.num);
        EXPECT_EQ(den, c.den);
        // VARIANT_TRUE is -1, so the value is compared with VARIANT_FALSE to get a plain bool.
        EXPECT_EQ(interlaced != VARIANT_FALSE, c.interlaced);
        // The picture width stays the same in each mode; only rate and interlacing differ.
        LONG width = 0;
        format->GetWidth(&width);
        EXPECT_EQ(width, 352);
    }
}

}  // namespace
