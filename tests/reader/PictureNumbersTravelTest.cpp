// Picture numbers come with the index however a reader obtained it: scanned,
// attached to another reader's shared index, or restored from a settings
// document; a document without them gives an index without numbers, which
// the reader says instead of guessing.
#include <gtest/gtest.h>

#include "tests/reader/AdditionalParamsTestSupport.h"
#include "tests/reader/DeliveryTestSupport.h"
#include "tests/support/ShmRootTest.h"

namespace {

using namespace delivery_test;

struct Numbers {
    LONGLONG count = -2;
    std::vector<LONGLONG> entries;
};

ComPtr<IQETm2vPictureAccess> Access(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vPictureAccess> access;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void()), S_OK);
    return access;
}

Numbers NumbersOf(const ComPtr<Im2vFile3>& reader) {
    Numbers n;
    auto access = Access(reader);
    EXPECT_EQ(access->get_PictureCount(&n.count), S_OK);
    for (LONG i = 0; i < static_cast<LONG>(Entries(reader).size()); ++i) {
        LONGLONG number = -2;
        EXPECT_EQ(access->GetEntryPictureNumber(i, &number), S_OK);
        n.entries.push_back(number);
    }
    return n;
}

LONG SourceOf(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vIndexInspect> inspect;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void()), S_OK);
    LONG source = -1;
    inspect->get_IndexSource(&source);
    return source;
}

class PictureNumbersTravel : public qet_test::ShmRootTest {};

TEST_F(PictureNumbersTravel, ScannedAttachedAndRestoredAgree) {
    // Field pictures and frames mixed: numbers are not times over a frame duration.
    const std::string path = qet_test::CorpusStream("conf-sony-ct1.m2v");
    QET_SKIP_WITHOUT_CORPUS(path);
    auto scanner = reader_test::NewReader();
    ASSERT_EQ(Open(scanner, path), S_OK);
    ASSERT_EQ(SourceOf(scanner), QET_INDEX_SCANNED);
    const Numbers scanned = NumbersOf(scanner);
    const std::vector<Delivered> frames = ReadToEnd(scanner);
    ASSERT_EQ(scanned.count, static_cast<LONGLONG>(frames.size()));
    ASSERT_FALSE(scanned.entries.empty());

    auto attacher = reader_test::NewReader();
    ASSERT_EQ(Open(attacher, path), S_OK);
    ASSERT_EQ(SourceOf(attacher), QET_INDEX_ATTACHED);
    const Numbers attached = NumbersOf(attacher);
    EXPECT_EQ(attached.count, scanned.count);
    EXPECT_EQ(attached.entries, scanned.entries);

    const std::u16string document = params_test::GetDocument(scanner);
    ASSERT_NE(document.find(u"<PictureNumbers>"), std::u16string::npos);
    scanner = nullptr;
    attacher = nullptr;
    auto restorer = reader_test::NewReader();
    ASSERT_EQ(params_test::SetDocument(restorer, document), S_OK);
    ASSERT_EQ(Open(restorer, path), S_OK);
    ASSERT_EQ(SourceOf(restorer), QET_INDEX_RESTORED);
    const Numbers restored = NumbersOf(restorer);
    EXPECT_EQ(restored.count, scanned.count);
    EXPECT_EQ(restored.entries, scanned.entries);
    // And they serve: the last picture by number is the last one read.
    ASSERT_EQ(Access(restorer)->SeekPicture(scanned.count - 1), S_OK);
    Delivered last;
    ASSERT_TRUE(ReadOne(restorer, &last));
    EXPECT_EQ(last.md5, frames.back().md5);
}

TEST_F(PictureNumbersTravel, ADocumentWithoutNumbersGivesNoneAndNoGuess) {
    const std::string path = qet_test::TestStream("mpeg2_ntsc");
    auto scanner = reader_test::NewReader();
    ASSERT_EQ(Open(scanner, path), S_OK);
    std::u16string document = params_test::GetDocument(scanner);
    scanner = nullptr;
    // The same document as an earlier version wrote it: no picture numbers,
    // and no checksum of the tables.
    std::u16string without = document;
    for (std::u16string name : {u"PictureNumbers", u"TableChecksum"}) {
        const std::size_t from = without.find(u"<" + name + u">");
        const std::u16string close = u"</" + name + u">";
        const std::size_t to = without.find(close);
        ASSERT_NE(from, std::u16string::npos);
        ASSERT_NE(to, std::u16string::npos);
        without = without.substr(0, from) + without.substr(to + close.size());
    }
    {
        const std::u16string& doc = without;
        auto restorer = reader_test::NewReader();
        ASSERT_EQ(params_test::SetDocument(restorer, doc), S_OK);
        ASSERT_EQ(Open(restorer, path), S_OK);
        ASSERT_EQ(SourceOf(restorer), QET_INDEX_RESTORED);
        const Numbers n = NumbersOf(restorer);
        EXPECT_EQ(n.count, -1);
        for (LONGLONG e : n.entries) EXPECT_EQ(e, -1);
        EXPECT_EQ(Access(restorer)->SeekPicture(0), E_INVALIDARG);
        // Reading by time is unaffected.
        Delivered d;
        EXPECT_TRUE(ReadOne(restorer, &d));
    }
}

}  // namespace
