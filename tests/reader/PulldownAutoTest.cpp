// The "auto" pulldown request and the stream facts beside the index: the
// reader opens the index of the mode the stream's cadence calls for, says
// which, shares it under names of its own, carries mode and facts in its
// settings documents, and answers the facts through IQETm2vStreamFacts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indexer/FileScanner.h"
#include "tests/reader/AdditionalParamsTestSupport.h"
#include "tests/reader/DeliveryTestSupport.h"
#include "tests/support/MuxedStreams.h"

namespace {

using namespace params_test;
using open_test::IndexSourceOf;
using open_test::Open;

// Opens the same streams under different pulldown requests and compares index, facts and delivered
// pictures between readers. OpenIn sets the request, then an optional whole document, then opens.
// ReadFacts gathers the three interface calls into one record, which is held against a direct scan
// from ScannedFacts or against another reader's facts. Readers open at the same time can share an
// index, so how long each one lives decides whether the next reports scanned or attached.
constexpr std::u16string_view kPulldown = u"Pulldown";

ComPtr<Im2vFile3> OpenIn(std::u16string_view mode, const std::string& path, std::u16string_view document = {}) {
    auto reader = reader_test::NewReader();
    EXPECT_EQ(SetDocument(reader, mode, kPulldown), S_OK);
    if (!document.empty()) {
        // The request set first outlasts the document: a coded reader given a document that says
        // film still opens as coded, which DocumentsCarryTheModeAndTheFacts checks.
        EXPECT_EQ(SetDocument(reader, document), S_OK);
    }
    EXPECT_EQ(Open(reader, path), S_OK) << path;
    return reader;
}

ComPtr<IQETm2vStreamFacts> FactsOf(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vStreamFacts> facts;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vStreamFacts, facts.put_void()), S_OK);
    return facts;
}

// The facts as the interface gives them; false on S_FALSE (all -1 then).
bool ReadFacts(const ComPtr<Im2vFile3>& reader, QETIndex::StreamFacts* f) {
    auto facts = FactsOf(reader);
    // The seven counts stand in the field order of StreamFacts, because the assignment at the end
    // fills the record by position. A change to that order has to be followed here.
    LONGLONG v[7] = {};
    DOUBLE share = 0;
    const HRESULT a = facts->GetCodedPictures(&v[0], &v[1]);
    const HRESULT b = facts->GetShownPictures(&v[2], &v[3], &v[4], &v[5]);
    const HRESULT c = facts->GetCadence(&v[6], &share);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    // The three results were just required to agree, so the first speaks for all. On this path *f
    // is left untouched, and a caller must not take its old content for an answer.
    if (a != S_OK) {
        for (LONGLONG x : v) EXPECT_EQ(x, -1);
        EXPECT_EQ(share, -1.0);
        return false;
    }
    *f = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    // The share is not stored in the record; it must equal what the record works out from its own
    // counts.
    EXPECT_DOUBLE_EQ(share, f->FilmShare());
    return true;
}

// What the scan counts of the file's video, for comparison.
QETIndex::StreamFacts ScannedFacts(const std::string& path, const QETDemux::VideoSelection& selection = {}) {
    // Goes round the reader, so the expected facts owe nothing to shared indexes or settings
    // documents.
    NM2VIndexer::CPieceScanner scanner;
    scanner.SetContainer(selection);
    EXPECT_TRUE(NM2VIndexer::ScanFile(QETPlatform::Utf8ToUtf16(path), 1 << 20, scanner));
    return scanner.State().facts;
}

// selection is for ScannedFacts alone, which must be told which video to take out of a multiplex.
// The readers get just the path and have to find the video themselves.
struct Case {
    std::string name;
    std::string path;
    std::u16string decided;  // the mode the cadence calls for
    QETDemux::VideoSelection selection;
};

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"soft_telecine", qet_test::TestStream("mpeg2enc_pulldown"), u"film", {}},
        {"plain", qet_test::TestStream("mpeg2_pal_open"), u"coded", {}},
        {"field_pictures", qet_test::TestStream("mpeg2_interlaced"), u"coded", {}},
        {"soft_telecine_in_a_vob",
         qet_test::Muxed({"auto_vob", "mpeg2enc_pulldown", "vob", "vob", "ac3"}),
         u"film",
         {QETDemux::ContainerKind::ProgramStream, 0xE0}},
    };
    // Film for half of it, then a plain stream: short of 95 % in cadence.
    std::vector<unsigned char> mixed = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown"));
    const std::vector<unsigned char> plain = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_ntsc"));
    // Elementary streams have no container around them, so joining the bytes end to end gives one
    // longer stream.
    mixed.insert(mixed.end(), plain.begin(), plain.end());
    const std::string path = qet_test::TempDir() + "/mixed.m2v";
    qet_test::WriteFileBytes(path, mixed);
    cases.push_back({"film_then_plain", path, u"coded", {}});
    // The corpus is optional: an empty path drops this case instead of failing the test.
    if (const std::string sony = qet_test::CorpusStream("conf-sony-ct1.m2v"); !sony.empty())
        cases.push_back({"conf_sony_ct1", sony, u"film", {}});
    return cases;
}

class PulldownAuto : public open_test::OpenFileTest {};

TEST_F(PulldownAuto, OpensTheIndexOfTheModeTheCadenceCallsForAndSaysWhich) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Stays open until the end of the round: the scanned source of chosen and the attached
        // source of second both mean something only while this reader still shares its index.
        auto automatic = OpenIn(u"auto", c.path);
        EXPECT_EQ(GetDocument(automatic, kPulldown), c.decided);
        QETIndex::StreamFacts facts;
        ASSERT_TRUE(ReadFacts(automatic, &facts));
        EXPECT_EQ(facts, ScannedFacts(c.path, c.selection));
        // The verdict drawn from the facts and the mode reported in the document must not drift
        // apart.
        EXPECT_EQ(facts.IsFilm(), c.decided == u"film");

        auto chosen = OpenIn(c.decided, c.path);
        EXPECT_EQ(IndexSourceOf(chosen), QET_INDEX_SCANNED) << "the auto index is shared under its own names";
        ExpectSameIndex(IndexOf(automatic), IndexOf(chosen));
        // Both readers stand at their opening position, and 200 caps the pictures decoded per
        // stream.
        const std::vector<delivery_test::Delivered> a = delivery_test::ReadToEnd(automatic, 200);
        const std::vector<delivery_test::Delivered> b = delivery_test::ReadToEnd(chosen, 200);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].md5, b[i].md5) << "picture " << i;
            EXPECT_EQ(a[i].time, b[i].time) << "picture " << i;
            EXPECT_EQ(a[i].duration, b[i].duration) << "picture " << i;
        }
        // A second auto reader attaches and learns the decision and the
        // facts from the shared index.
        auto second = OpenIn(u"auto", c.path);
        EXPECT_EQ(IndexSourceOf(second), QET_INDEX_ATTACHED);
        EXPECT_EQ(GetDocument(second, kPulldown), c.decided);
        QETIndex::StreamFacts attached;
        ASSERT_TRUE(ReadFacts(second, &attached));
        EXPECT_EQ(attached, facts);
        // Closed, the reader gives back the request.
        automatic->CloseFile();
        // While open, the same query gave the decided mode, film for instance; a later open can
        // thus decide afresh for another file.
        EXPECT_EQ(GetDocument(automatic, kPulldown), u"auto");
        EXPECT_FALSE(ReadFacts(automatic, &facts));
    }
}

// Strips one element from a document.
std::u16string Without(std::u16string document, std::u16string_view element) {
    const std::u16string open = u"<" + std::u16string(element) + u">";
    const std::u16string close = u"</" + std::u16string(element) + u">";
    const std::size_t from = document.find(open);
    const std::size_t to = document.find(close);
    // Leaves the document as it is unless both tags are found. In a<X>1</X>b the tags start at 1
    // and 5 and the closing one has 4 characters, so 5 + 4 - 1 = 8 characters go and ab remains.
    if (from != std::u16string::npos && to != std::u16string::npos) document.erase(from, to + close.size() - from);
    return document;
}

TEST_F(PulldownAuto, DocumentsCarryTheModeAndTheFacts) {
    const std::string film = qet_test::TestStream("mpeg2enc_pulldown");
    std::u16string filmDocument, codedDocument, honourDocument;
    QETIndex::StreamFacts filmFacts;
    {
        auto reader = OpenIn(u"auto", film);
        filmDocument = GetDocument(reader);
        ASSERT_TRUE(ReadFacts(reader, &filmFacts));
    }
    // The reader is a temporary that ends with this statement. None stays open to offer an index
    // for attaching, which would upset the sources expected below.
    codedDocument = GetDocument(OpenIn(u"coded", film));
    honourDocument = GetDocument(OpenIn(u"honour", film));
    EXPECT_NE(filmDocument.find(u"<Pulldown>film</Pulldown>"), std::u16string::npos);
    EXPECT_NE(filmDocument.find(u"<StreamFacts>coded_frames "), std::u16string::npos);
    EXPECT_NE(codedDocument.find(u"<StreamFacts>"), std::u16string::npos) << "every mode's document has the facts";

    // Each row pairs a request with a document made under a possibly different one. source tells
    // whether the document's index was used (restored) or turned down (scanned).
    struct DocumentCase {
        const char* what;
        std::u16string_view mode;
        std::u16string document;
        LONG source;
        std::u16string decided;  // what the opening times pictures in
        bool facts;
    } cases[] = {
        {"auto document, auto reader", u"auto", filmDocument, QET_INDEX_RESTORED, u"film", true},
        {"auto document, film reader", u"film", filmDocument, QET_INDEX_RESTORED, u"film", true},
        {"auto document, coded reader", u"coded", filmDocument, QET_INDEX_SCANNED, u"coded", true},
        // The facts call for film: a coded or honour index does not serve.
        {"coded document, auto reader", u"auto", codedDocument, QET_INDEX_SCANNED, u"film", true},
        {"honour document, auto reader", u"auto", honourDocument, QET_INDEX_SCANNED, u"film", true},
        // Without facts (an older document) the index is taken as built.
        {"coded document without facts", u"auto", Without(codedDocument, u"StreamFacts"), QET_INDEX_RESTORED, u"coded",
         false},
        {"film document without facts", u"auto", Without(filmDocument, u"StreamFacts"), QET_INDEX_RESTORED, u"film",
         false},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto reader = OpenIn(c.mode, film, c.document);
        EXPECT_EQ(IndexSourceOf(reader), c.source) << SettingsRefusalOf(reader);
        EXPECT_EQ(GetDocument(reader, kPulldown), c.decided);
        if (c.source == QET_INDEX_SCANNED) {
            // A scan alone could have other causes; the refusal text pins it to the mode.
            EXPECT_NE(SettingsRefusalOf(reader).find("pulldown mode"), std::string::npos);
        }
        QETIndex::StreamFacts facts;
        // An index restored without facts stays without them: the reader does not scan the file
        // just to count.
        EXPECT_EQ(ReadFacts(reader, &facts), c.facts);
        if (c.facts) {
            // The facts describe the stream, not the mode, so one set serves for every row that
            // has any.
            EXPECT_EQ(facts, filmFacts);
        }
        // Restored or scanned, the index is the decided mode's.
        auto fresh = OpenIn(c.decided, film);
        // For the coded document without facts this means a coded index, although the stream's
        // cadence calls for film.
        ExpectSameIndex(IndexOf(reader), IndexOf(fresh));
    }
}

TEST_F(PulldownAuto, FactsElementsThatCannotBeBelievedAreDropped) {
    const std::string film = qet_test::TestStream("mpeg2enc_pulldown");
    const std::u16string document = GetDocument(OpenIn(u"film", film));
    // 13 is the length of the opening tag, so from stands on the first character of the content
    // and the tags survive the replacement.
    const std::size_t from = document.find(u"<StreamFacts>") + 13;
    const std::size_t to = document.find(u"</StreamFacts>");
    ASSERT_LT(from, to);
    // In turn: a list with names missing, a value that is no number, a name given twice, and a
    // complete list whose counts contradict each other, one coded frame and no fields against five
    // pictures.
    for (std::u16string_view bad : {u"coded_frames 10", u"pictures x", u"coded_frames 1 coded_frames 1",
                                    u"coded_frames 1 coded_fields 0 pictures 5 repeat_first_field 0 top_field_first 0 "
                                    u"progressive_frame 0 in_cadence 0"}) {
        // Starts from the untouched document each round, since from and to hold for that text only
        // and the replacements differ in length.
        std::u16string edited = document;
        edited.replace(from, to - from, bad);
        auto reader = OpenIn(u"film", film, edited);
        // Bad facts cost only the facts; the index in the same document is still used. The
        // explicit film request keeps the mode from depending on them.
        EXPECT_EQ(IndexSourceOf(reader), QET_INDEX_RESTORED);
        QETIndex::StreamFacts facts;
        EXPECT_FALSE(ReadFacts(reader, &facts)) << QETPlatform::Utf16ToUtf8(std::u16string(bad));
    }
}

}  // namespace
