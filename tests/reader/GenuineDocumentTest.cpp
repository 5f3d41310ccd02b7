// Whatever a document's import now checks, a document that the reader
// wrote of a file is believed for that file, in every pulldown mode and
// container: the restored index is the scanned one, bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reader/AdditionalParamsTestSupport.h"

namespace {

using namespace params_test;
using open_test::IndexSourceOf;
using open_test::Open;

struct Case {
    std::string stream;  // a recipe, a container recipe or a corpus file
    std::u16string mode;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.stream << "/" << std::string(c.mode.begin(), c.mode.end()); }

std::vector<Case> Cases() {
    std::vector<std::string> streams = qet_test::TestStreamNames();
    for (const char* container : {"ts_mpeg2", "m2ts_mpeg2", "ts_two_programs", "vob_mpeg2_ac3", "dvd_mpeg2",
                                  "mpeg1_system", "svcd", "vcd", "mplex_dvd"})
        streams.push_back(container);
    // Not conf-tcela-18-d-pict.m1v: D-pictures alone make no entry, so no document.
    for (const char* corpus : {"conf-compcore-ccm1.m1v", "conf-mei2-stream17.m2v", "conf-sony-ct1.m2v",
                               "conf-tcela-8-fp-dp.m2v", "conf-tek7-422-smallslices.m2v",
                               "conf-walken-interlaced-12x12.m2v", "conf-walken-repeat-sequence-aspect.m2v"})
        streams.push_back(corpus);
    std::vector<Case> cases;
    for (const std::string& s : streams)
        for (const char16_t* mode : {u"coded", u"honour", u"film", u"auto"}) cases.push_back({s, mode});
    return cases;
}

class GenuineDocument : public open_test::OpenFileTest, public ::testing::WithParamInterface<Case> {
protected:
    std::string PathOf(const std::string& stream) {
        if (stream.rfind("conf-", 0) == 0) return qet_test::CorpusStream(stream);
        return qet_test::TestStream(stream);
    }
    ComPtr<Im2vFile3> Reader() {
        auto reader = reader_test::NewReader();
        EXPECT_EQ(SetDocument(reader, GetParam().mode, u"Pulldown"), S_OK);
        return reader;
    }
};

TEST_P(GenuineDocument, IsBelievedAndRestoresTheScannedIndex) {
    const std::string path = PathOf(GetParam().stream);
    if (path.empty()) GTEST_SKIP() << "conformance corpus absent";
    auto scanned = Reader();
    ASSERT_EQ(Open(scanned, path), S_OK);
    const std::u16string document = GetDocument(scanned);
    ASSERT_FALSE(document.empty());
    const auto want = IndexOf(scanned);
    scanned = nullptr;  // the shared index goes with it

    auto restored = Reader();
    ASSERT_EQ(SetDocument(restored, document), S_OK);
    ASSERT_EQ(Open(restored, path), S_OK);
    EXPECT_EQ(IndexSourceOf(restored), QET_INDEX_RESTORED) << SettingsRefusalOf(restored);
    ExpectSameIndex(IndexOf(restored), want);
}

INSTANTIATE_TEST_SUITE_P(Streams, GenuineDocument, ::testing::ValuesIn(Cases()));

}  // namespace
