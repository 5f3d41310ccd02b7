// OpenFile with a settings document: a good document restores the index
// without a scan and publishes it; a rejected one costs only the shortcut.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "settings/SettingsExport.h"
#include "tests/reader/AdditionalParamsTestSupport.h"
#include "tests/reader/DeliveryTestSupport.h"

namespace {

using namespace params_test;
using open_test::DurationOf;
using open_test::IndexSourceOf;
using open_test::Open;

// Percents reported by an opening that gets its index without scanning. A scan also starts with 0
// and ends with 90 and 100, and may report more in between, so tests pair this list with the index
// source.
const std::vector<LONG> kNoScanEvents = {0, 90, 100};

class SettingsRestore : public open_test::OpenFileTest {
protected:
    // The document of a scanned opening of path, and that opening's time base;
    // the reader is gone afterwards, and with it the shared index.
    static std::u16string ScannedDocument(const std::string& path, double* timeBase = nullptr) {
        // No living reader may hold path's index here, or this opening would attach instead of
        // scanning. The reader goes out of scope on return, so the next opening of path has
        // nothing to attach to and must restore or scan.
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
    // The largest double prints 309 digits before the point; with sign, point, six decimals and
    // NUL that makes 318 characters, so 512 hold any finite value.
    char text[512];
    // One third becomes "0.333333" and comes back as 0.333333, which is no longer equal to the
    // original double.
    std::snprintf(text, sizeof text, "%lf", value);
    return std::strtod(text, nullptr);
}

// The index a document restores: tables exact, duration with six decimals.
indexer_test::PlainIndex AsRestored(const indexer_test::PlainIndex& index) {
    // Only the duration takes the detour through text. The tables travel as Base64 and lose
    // nothing, so tests can compare them exactly.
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
    // Matches only a bare opening tag: an element written as <SeekTable/> or carrying attributes
    // is not found. Both searches start at the top of the document, so name should occur there
    // just once.
    const auto begin = document.find(u"<" + name + u">");
    const std::u16string close = u"</" + name + u">";
    const auto end = document.find(close);
    EXPECT_NE(begin, std::u16string::npos);
    EXPECT_NE(end, std::u16string::npos);
    // The expectations above record a failure but do not leave the function. Going on with npos
    // would wrap end + close.size() round to a small offset and splice the text in the wrong
    // place.
    if (begin == std::u16string::npos || end == std::u16string::npos) return document;
    return document.substr(0, begin) + replacement + document.substr(end + close.size());
}

// Each file goes through all three index sources in turn: scanned for the document, restored from
// it, then attached to what the restoring reader published.
TEST_F(SettingsRestore, RoundTripRestoresTheScannedIndexBitForBitAndPublishesIt) {
    std::vector<std::string> paths;
    for (const char* recipe : {"mpeg2_pal_open", "mpeg2_ntsc", "mpeg1_cif", "mpeg2enc_mpeg1", "mpeg2_long_gop"})
        paths.push_back(CopyOf(recipe, std::string(recipe) + ".m2v"));
    // The conformance stream is optional: an empty path means it is not available, and the test
    // runs on the encoded recipes alone.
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
        // A scanned reader's time base is the time of the first entry. It has not been through a
        // document yet, so it must match without rounding.
        EXPECT_EQ(scannedTimeBase, want.pts[0]);

        // Stays open to the end of the loop body, because the third reader can attach only while
        // this one holds the index.
        WatchedReader restored;
        ASSERT_EQ(SetDocument(restored.reader, document), S_OK);
        ASSERT_EQ(Open(restored.reader, path), S_OK);
        EXPECT_EQ(restored.Percents(), kNoScanEvents);
        EXPECT_EQ(IndexSourceOf(restored.reader), QET_INDEX_RESTORED);
        ExpectSameIndex(IndexOf(restored.reader), want);
        // The time base was stored as text while pts[0] came from a table, so the two may differ
        // beyond the sixth decimal after a restore.
        EXPECT_EQ(TimeBaseOf(restored.reader), AsWritten(scannedTimeBase));
        EXPECT_EQ(delivery_test::CurrentTime(restored.reader), 0.0);
        // Same file name, same index, same time base: the same text.
        EXPECT_TRUE(GetDocument(restored.reader) == document);

        // Gets no document, so its index can only come from the restoring reader. It therefore
        // sees the rounded duration too, which is why it is compared with want and not with the
        // plain reference.
        WatchedReader third;
        ASSERT_EQ(Open(third.reader, path), S_OK);
        EXPECT_EQ(third.Percents(), kNoScanEvents);
        EXPECT_EQ(IndexSourceOf(third.reader), QET_INDEX_ATTACHED);
        ExpectSameIndex(IndexOf(third.reader), want);
    }
}

TEST_F(SettingsRestore, DocumentOfAnotherFileIsRefusedAndTheFileIsScanned) {
    const std::string a = CopyOf("mpeg2_pal_open", "a.m2v");
    const std::string b = CopyOf("mpeg2_ntsc", "b.m2v");
    const auto indexB = indexer_test::ReferenceIndex(b);
    const std::u16string documentA = ScannedDocument(a);

    WatchedReader r;
    SetDocument(r.reader, documentA);
    ASSERT_EQ(Open(r.reader, b), S_OK);
    EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
    ExpectSameIndex(IndexOf(r.reader), indexB);
    // The opening succeeded, so the refusal is visible only here; it stays readable after the scan
    // has replaced the document's index.
    EXPECT_FALSE(SettingsRefusalOf(r.reader).empty());

    // What b's readers share is b's own index.
    WatchedReader other;
    // The refusing reader is still open and shares its index. Had a's tables been published before
    // the refusal, they would turn up here under b.
    ASSERT_EQ(Open(other.reader, b), S_OK);
    EXPECT_EQ(IndexSourceOf(other.reader), QET_INDEX_ATTACHED);
    ExpectSameIndex(IndexOf(other.reader), indexB);
    EXPECT_TRUE(SettingsRefusalOf(other.reader).empty());
}

// Setting the document once is enough: it outlives CloseFile. Each close also gives up the shared
// index, so every round has to restore again rather than attach.
TEST_F(SettingsRestore, StoredDocumentServesEveryLaterOpeningOfTheReader) {
    const std::string path = CopyOf("mpeg2enc_film");
    const auto want = AsRestored(indexer_test::ReferenceIndex(path));
    const std::u16string document = ScannedDocument(path);
    WatchedReader r;
    SetDocument(r.reader, document);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The sink keeps the calls of earlier openings; without clearing, the second round would
        // compare 0, 90, 100, 0, 90, 100 with a single opening's list.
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
    // Not passed through AsRestored: a scan yields the full duration, and a rounded one would hint
    // that the document had been used.
    const auto want = indexer_test::ReferenceIndex(path);
    const std::u16string good = ScannedDocument(path);
    // Wrong values in front of a table that fails: all must be replaced.
    const std::u16string badDuration = ReplaceElement(good, u"Duration", u"<Duration>99999.0</Duration>");
    const std::u16string badValues =
        ReplaceElement(badDuration, u"VideoOffsetTime", u"<VideoOffsetTime>123456.0</VideoOffsetTime>");
    // The first two rows are well-formed XML around a good index and are still rejected: the root
    // element has to come first in the text.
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
        // The result is left unchecked since these texts are meant to be unusable; what counts is
        // that the opening afterwards succeeds.
        SetDocument(r.reader, c.document);
        ASSERT_EQ(Open(r.reader, path), S_OK);
        const std::vector<LONG> p = r.Percents();
        // Guards front() and end() - 2 below, which need that many elements.
        ASSERT_GE(p.size(), kNoScanEvents.size());
        EXPECT_EQ(p.front(), 0);
        // Only the ends of a scan's report are fixed. A scan may add values between them, so the
        // middle is not compared.
        EXPECT_EQ(std::vector<LONG>(p.end() - 2, p.end()), (std::vector<LONG>{90, 100}));
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED) << "the file was not scanned";
        ExpectSameIndex(IndexOf(r.reader), want);
        // The probe found the first entry and replaced any time base read.
        EXPECT_EQ(TimeBaseOf(r.reader), want.pts[0]);
        // Exporting again must give the good text, so neither the 99999.0 duration nor the
        // 123456.0 time base has survived anywhere in the reader.
        EXPECT_TRUE(GetDocument(r.reader) == good);
    }
}

// The import reads the time base before the tables; a probe that finds no
// entry leaves it standing.
TEST_F(SettingsRestore, ProbeWithoutAnEntryKeepsTheTimeBaseOfARejectedDocument) {
    const std::string path = dir_ + "/no-entry.m2v";
    // A start code needs the bytes 00 00 01, so a file of nothing but 0x55 offers neither probe
    // nor scan an entry.
    qet_test::WriteFileBytes(path, std::vector<unsigned char>(200000, 0x55));
    // The empty PTS table gets the document rejected, but only after 777.25 has been read as the
    // time base.
    const std::u16string document =
        u"<MediaFileSettingsXML><FileSpecific><Duration>1234.5</Duration><VideoOffsetTime>777.25</VideoOffsetTime>"
        u"<SeekTable><![CDATA[AAAAAAAAAAA=]]></SeekTable><PTSTable/></FileSpecific></MediaFileSettingsXML>";
    WatchedReader r;
    SetDocument(r.reader, document);
    EXPECT_NE(Open(r.reader, path), S_OK);
    EXPECT_GT(r.Percents().size(), 1u) << "the file was not scanned";
    // 777.25 is exact both in binary and with six decimals, so plain equality works. The value can
    // be asked for although the opening failed.
    EXPECT_EQ(TimeBaseOf(r.reader), 777.25);
}

// A document whose index contradicts the file or itself is refused before
// anything is installed, with the reason; the opening scans.
TEST_F(SettingsRestore, DocumentsThatContradictTheFileOrThemselvesAreRefusedWithTheReason) {
    const std::string path = CopyOf("mpeg2_no_b");
    const auto want = indexer_test::ReferenceIndex(path);
    const std::uint32_t n = want.pts.Length();
    // The edits use entries 0, 1, 2 and the last one. With four or more entries, entry 2 is not
    // the last, so edits in the middle stay clear of the end.
    ASSERT_GE(n, 4u);
    // The size itself is the first offset outside the file: in a file of 1000 bytes the last valid
    // offset is 999. The first case uses exactly this boundary.
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    struct Case {
        const char* what;
        const char* reason;  // a part of the reason given
        // A plain function pointer, so the lambdas cannot capture anything and get the file size
        // as an argument.
        void (*edit)(indexer_test::PlainIndex&, std::int64_t size);
    } cases[] = {
        {"offset past the end", "outside the file",
         [](auto& x, std::int64_t size) { x.offsets[x.offsets.Length() - 1] = size; }},
        {"negative first offset", "outside the file", [](auto& x, std::int64_t) { x.offsets[0] = -4096; }},
        {"offsets not increasing", "offsets do not increase",
         [](auto& x, std::int64_t) { x.offsets[2] = x.offsets[1]; }},
        {"offset off a sequence header", "no sequence header", [](auto& x, std::int64_t) { x.offsets[1] += 1; }},
        {"times going backwards", "times go backwards", [](auto& x, std::int64_t) { x.pts[2] = x.pts[1] - 1.0; }},
        {"time not a number", "not a number",
         [](auto& x, std::int64_t) { x.pts[1] = std::numeric_limits<double>::quiet_NaN(); }},
        {"seek slot past the entries", "names no entry",
         [](auto& x, std::int64_t) { x.seek[x.seek.Length() - 1] = x.pts.Length(); }},
        {"seek slots going backwards", "goes backwards",
         [](auto& x, std::int64_t) {
             // With 1 in the first slot and 0 in the last, the table must step down somewhere,
             // whatever the slots between them hold. Both values still name existing entries, so
             // the range check does not fire instead.
             x.seek[x.seek.Length() - 1] = 0;
             x.seek[0] = 1;
         }},
        {"duration before the last entry", "duration",
         [](auto& x, std::int64_t) { x.duration = (x.pts[x.pts.Length() - 1] - x.pts[0]) / 2; }},
        {"one offset too few", "number of offsets",
         [](auto& x, std::int64_t) {
             // Keeps all offsets but the last: ten times would then come with nine offsets, each
             // of them still valid by itself.
             NM2VIndexer::OffsetTable shorter;
             shorter.AppendRange(x.offsets.Data(), x.offsets.Length() - 1);
             x.offsets = std::move(shorter);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case keeps the edits from piling up and leaves want intact as the
        // reference for the scan.
        indexer_test::PlainIndex edited;
        edited.seek.CopyFrom(want.seek);
        edited.pts.CopyFrom(want.pts);
        edited.offsets.CopyFrom(want.offsets);
        edited.duration = want.duration;
        c.edit(edited, size);
        std::u16string document;
        // The export writes a contradictory index without complaint; the contradiction is found on
        // opening. The time base comes from the unedited index, so it is not what gets refused.
        ASSERT_TRUE(NM2VSettings::ExportSettings(document, Utf16(path), edited.duration, edited.seek, edited.pts,
                                                 edited.offsets, want.pts[0]));
        WatchedReader r;
        SetDocument(r.reader, document);
        ASSERT_EQ(Open(r.reader, path), S_OK);
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
        ExpectSameIndex(IndexOf(r.reader), want);
        const std::string reason = SettingsRefusalOf(r.reader);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // The untouched index passes the same checks.
    std::u16string document;
    ASSERT_TRUE(NM2VSettings::ExportSettings(document, Utf16(path), want.duration, want.seek, want.pts, want.offsets,
                                             want.pts[0]));
    // Same file and same export as in the cases, so their refusals come from the edits alone.
    // Their readers are gone by now, which leaves no shared index to attach to.
    WatchedReader r;
    SetDocument(r.reader, document);
    ASSERT_EQ(Open(r.reader, path), S_OK);
    EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_RESTORED);
    EXPECT_TRUE(SettingsRefusalOf(r.reader).empty());
}

}  // namespace
