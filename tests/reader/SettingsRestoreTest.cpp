// OpenFile with a settings document: a good document restores the index
// without a scan and publishes it; a rejected one costs only the shortcut.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/SettingsExport.h"
#include "tests/reader/AdditionalParamsTestSupport.h"
#include "tests/reader/DeliveryTestSupport.h"

namespace {

using namespace params_test;
using open_test::DurationOf;
using open_test::IndexSourceOf;
using open_test::Open;

const std::vector<LONG> kNoScanEvents = {0, 90, 100};

class SettingsRestore : public open_test::OpenFileTest {
protected:
    // The document of a scanned opening of path, and that opening's time base;
    // the reader is gone afterwards, and with it the shared index.
    static std::u16string ScannedDocument(const std::string& path, double* timeBase = nullptr) {
        WatchedReader r;
        EXPECT_EQ(Open(r.reader, path), S_OK);
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
        if (timeBase) *timeBase = TimeBaseOf(r.reader);
        std::u16string document = GetDocument(r.reader);
        EXPECT_FALSE(document.empty());
        return document;
    }
};

std::u16string Utf16(const std::string& s) { return QETPlatform::Utf8ToUtf16(s); }

// A duration or time base as it comes back from the document, which holds it
// with six decimals.
double AsWritten(double value) {
    char text[512];
    std::snprintf(text, sizeof text, "%lf", value);
    return std::strtod(text, nullptr);
}

// The index a document restores: tables exact, duration with six decimals.
indexer_test::PlainIndex AsRestored(const indexer_test::PlainIndex& index) {
    indexer_test::PlainIndex restored;
    restored.seek.CopyFrom(index.seek);
    restored.pts.CopyFrom(index.pts);
    restored.offsets.CopyFrom(index.offsets);
    restored.duration = AsWritten(index.duration);
    return restored;
}

// document with the element called name (its whole text, tags included)
// replaced by replacement.
std::u16string ReplaceElement(const std::u16string& document, const std::u16string& name,
                              const std::u16string& replacement) {
    const auto begin = document.find(u"<" + name + u">");
    const std::u16string close = u"</" + name + u">";
    const auto end = document.find(close);
    EXPECT_NE(begin, std::u16string::npos);
    EXPECT_NE(end, std::u16string::npos);
    if (begin == std::u16string::npos || end == std::u16string::npos) return document;
    return document.substr(0, begin) + replacement + document.substr(end + close.size());
}

TEST_F(SettingsRestore, RoundTripRestoresTheScannedIndexBitForBitAndPublishesIt) {
    std::vector<std::string> paths;
    for (const char* recipe : {"mpeg2_pal_open", "mpeg2_ntsc", "mpeg1_cif", "mpeg2enc_mpeg1", "mpeg2_long_gop"})
        paths.push_back(CopyOf(recipe, std::string(recipe) + ".m2v"));
    const std::string conformance = qet_test::CorpusStream("conf-sony-ct1.m2v");
    if (!conformance.empty()) {
        paths.push_back(dir_ + "/conf-sony-ct1.m2v");
        std::filesystem::copy_file(conformance, paths.back());
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const auto want = AsRestored(indexer_test::ReferenceIndex(path));
        double scannedTimeBase = -1;
        const std::u16string document = ScannedDocument(path, &scannedTimeBase);
        EXPECT_EQ(scannedTimeBase, want.pts[0]);

        WatchedReader restored;
        ASSERT_EQ(SetDocument(restored.reader, document), S_OK);
        ASSERT_EQ(Open(restored.reader, path), S_OK);
        EXPECT_EQ(restored.Percents(), kNoScanEvents);
        EXPECT_EQ(IndexSourceOf(restored.reader), QET_INDEX_RESTORED);
        ExpectSameIndex(IndexOf(restored.reader), want);
        EXPECT_EQ(TimeBaseOf(restored.reader), AsWritten(scannedTimeBase));
        EXPECT_EQ(delivery_test::CurrentTime(restored.reader), 0.0);
        // Same file name, same index, same time base: the same text.
        EXPECT_TRUE(GetDocument(restored.reader) == document);

        WatchedReader third;
        ASSERT_EQ(Open(third.reader, path), S_OK);
        EXPECT_EQ(third.Percents(), kNoScanEvents);
        EXPECT_EQ(IndexSourceOf(third.reader), QET_INDEX_ATTACHED);
        ExpectSameIndex(IndexOf(third.reader), want);
    }
}

TEST_F(SettingsRestore, DocumentOfAnotherFileIsTakenWithoutLookingAtTheFile) {
    const std::string a = CopyOf("mpeg2_pal_open", "a.m2v");
    const std::string b = CopyOf("mpeg2_ntsc", "b.m2v");
    const auto indexA = AsRestored(indexer_test::ReferenceIndex(a));
    ASSERT_NE(indexA.pts.Length(), indexer_test::ReferenceIndex(b).pts.Length());
    const std::u16string documentA = ScannedDocument(a);

    WatchedReader r;
    SetDocument(r.reader, documentA);
    ASSERT_EQ(Open(r.reader, b), S_OK);
    EXPECT_EQ(r.Percents(), kNoScanEvents);
    ExpectSameIndex(IndexOf(r.reader), indexA);
    EXPECT_EQ(TimeBaseOf(r.reader), AsWritten(indexA.pts[0]));

    // b was never scanned: a reader attaching to it sees what was published.
    WatchedReader other;
    ASSERT_EQ(Open(other.reader, b), S_OK);
    EXPECT_EQ(other.Percents(), kNoScanEvents);
    EXPECT_EQ(IndexSourceOf(other.reader), QET_INDEX_ATTACHED);
    ExpectSameIndex(IndexOf(other.reader), indexA);
}

TEST_F(SettingsRestore, StoredDocumentServesEveryLaterOpeningOfTheReader) {
    const std::string path = CopyOf("mpeg2enc_film");
    const auto want = AsRestored(indexer_test::ReferenceIndex(path));
    const std::u16string document = ScannedDocument(path);
    WatchedReader r;
    SetDocument(r.reader, document);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        r.sink.calls.clear();
        ASSERT_EQ(Open(r.reader, path), S_OK);
        EXPECT_EQ(r.Percents(), kNoScanEvents);
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_RESTORED);
        ExpectSameIndex(IndexOf(r.reader), want);
        ASSERT_EQ(r.reader->CloseFile(), S_OK);
    }
}

TEST_F(SettingsRestore, RejectedDocumentsCostOnlyTheShortcut) {
    const std::string path = CopyOf("mpeg2_no_b");
    const auto want = indexer_test::ReferenceIndex(path);
    const std::u16string good = ScannedDocument(path);
    // Wrong values in front of a table that fails: all must be replaced.
    const std::u16string badDuration = ReplaceElement(good, u"Duration", u"<Duration>99999.0</Duration>");
    const std::u16string badValues =
        ReplaceElement(badDuration, u"VideoOffsetTime", u"<VideoOffsetTime>123456.0</VideoOffsetTime>");
    struct Case {
        const char* what;
        std::u16string document;
    } cases[] = {
        {"XML declaration in front of the root", u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + good},
        {"comment in front of the root", u"<!-- index -->" + good},
        {"empty seek table", ReplaceElement(badValues, u"SeekTable", u"<SeekTable/>")},
        {"PTS table missing", ReplaceElement(badValues, u"PTSTable", u"")},
        {"offset table not Base64", ReplaceElement(badValues, u"OffsetTable", u"<OffsetTable>%%%%</OffsetTable>")},
        {"no FileSpecific", ReplaceElement(good, u"FileSpecific", u"<Other/>")},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"not XML", u"index of clip.m2v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedReader r;
        SetDocument(r.reader, c.document);
        ASSERT_EQ(Open(r.reader, path), S_OK);
        const std::vector<LONG> p = r.Percents();
        ASSERT_GE(p.size(), kNoScanEvents.size());
        EXPECT_EQ(p.front(), 0);
        EXPECT_EQ(std::vector<LONG>(p.end() - 2, p.end()), (std::vector<LONG>{90, 100}));
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED) << "the file was not scanned";
        ExpectSameIndex(IndexOf(r.reader), want);
        // The probe found the first entry and replaced any time base read.
        EXPECT_EQ(TimeBaseOf(r.reader), want.pts[0]);
        EXPECT_TRUE(GetDocument(r.reader) == good);
    }
}

// The import reads the time base before the tables; a probe that finds no
// entry leaves it standing.
TEST_F(SettingsRestore, ProbeWithoutAnEntryKeepsTheTimeBaseOfARejectedDocument) {
    const std::string path = dir_ + "/no-entry.m2v";
    qet_test::WriteFileBytes(path, std::vector<unsigned char>(200000, 0x55));
    const std::u16string document =
        u"<MediaFileSettingsXML><FileSpecific><Duration>1234.5</Duration><VideoOffsetTime>777.25</VideoOffsetTime>"
        u"<SeekTable><![CDATA[AAAAAAAAAAA=]]></SeekTable><PTSTable/></FileSpecific></MediaFileSettingsXML>";
    WatchedReader r;
    SetDocument(r.reader, document);
    EXPECT_NE(Open(r.reader, path), S_OK);
    EXPECT_GT(r.Percents().size(), 1u) << "the file was not scanned";
    EXPECT_EQ(TimeBaseOf(r.reader), 777.25);
}

// Offsets that do not lie in the file make repositioning to their entries
// fail; the reader stays usable and delivers the file's own frames.
TEST_F(SettingsRestore, OffsetsOutsideTheFileDoNotMoveTheReader) {
    const std::string path = CopyOf("mpeg2_no_b");
    const auto want = indexer_test::ReferenceIndex(path);
    ASSERT_GE(want.pts.Length(), 4u);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    std::string firstFrame;
    {
        auto plain = reader_test::NewReader();
        ASSERT_EQ(Open(plain, path), S_OK);
        delivery_test::Delivered d;
        ASSERT_TRUE(delivery_test::ReadOne(plain, &d));
        firstFrame = d.md5;
    }

    NM2VIndexer::OffsetTable offsets;
    offsets.CopyFrom(want.offsets);
    offsets[1] = size;
    offsets[2] = std::numeric_limits<std::int64_t>::max();
    offsets[3] = -4096;
    std::u16string document;
    ASSERT_TRUE(NM2VSettings::ExportSettings(document, Utf16(path), want.duration, want.seek, want.pts, offsets,
                                             want.pts[0]));

    auto r = reader_test::NewReader();
    SetDocument(r, document);
    ASSERT_EQ(Open(r, path), S_OK);
    ASSERT_EQ(IndexSourceOf(r), QET_INDEX_RESTORED);
    const double timeBase = want.pts[0];
    for (LONG mode : {0, 1, 2}) {
        ASSERT_EQ(r->put_SeekMode(mode), S_OK);
        for (std::uint32_t entry = 1; entry <= 3; ++entry) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " entry " << entry);
            EXPECT_EQ(r->Seek(want.pts[entry] - timeBase), S_OK);
            ComPtr<IUnknown> video;
            EXPECT_EQ(r->ReadVideo(video.put()), S_OK);
            EXPECT_EQ(r->SkipVideo(200.0), S_OK);
        }
    }
    ASSERT_EQ(r->put_SeekMode(1), S_OK);
    ASSERT_EQ(r->Seek(0.0), S_OK);
    EXPECT_EQ(delivery_test::CurrentTime(r), 0.0);
    delivery_test::Delivered d;
    ASSERT_TRUE(delivery_test::ReadOne(r, &d));
    EXPECT_EQ(d.md5, firstFrame);
}

}  // namespace
