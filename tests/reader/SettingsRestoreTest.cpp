// OpenFile with a settings document: a good document restores the index
// without a scan and publishes it, exactly as a scan would have built it; a
// rejected one, however it was built, costs only the shortcut.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "settings/SettingsExport.h"
#include "settings/TableText.h"
#include "tests/reader/AdditionalParamsTestSupport.h"
#include "tests/reader/DeliveryTestSupport.h"

namespace {

using namespace params_test;
using open_test::DurationOf;
using open_test::IndexSourceOf;
using open_test::Open;

// An opening that takes its index from a document or from another reader must report exactly these
// percentages. A scan may report more in between, so the test of rejected documents compares only
// the first value and the last two.
const std::vector<LONG> kNoScanEvents = {0, 90, 100};

// The tests hand a document to a new reader before it opens the file and ask for the index source
// afterwards. Restored means the document was believed, scanned means it was refused or there was
// none, and attached means the index came from a reader that still holds the file.
class SettingsRestore : public open_test::OpenFileTest {
protected:
    // The document of a scanned opening of path, and that opening's time base;
    // the reader is gone afterwards, and with it the shared index.
    static std::u16string ScannedDocument(const std::string& path, double* timeBase = nullptr) {
        // No other reader may hold path when this runs, or the opening would attach to that
        // reader's index and the check for a scan would fail. The checks are EXPECT because ASSERT
        // can only be used in a function that returns void.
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

// document with the element called name (its whole text, tags included)
// replaced by replacement.
std::u16string ReplaceElement(const std::u16string& document, const std::u16string& name,
                              const std::u16string& replacement) {
    // The search takes the first opening tag and the first closing tag of that name. The opening
    // tag has to be plain, without attributes and not self-closing, or it is not found. An empty
    // replacement removes the element.
    const auto begin = document.find(u"<" + name + u">");
    const std::u16string close = u"</" + name + u">";
    const auto end = document.find(close);
    EXPECT_NE(begin, std::u16string::npos);
    EXPECT_NE(end, std::u16string::npos);
    // A missing tag has already failed the test, and this return keeps the splice from running on
    // npos. With the 11 characters of PTSTable's closing tag, npos + 11 would wrap round to 10 and
    // append nearly the whole document a second time.
    if (begin == std::u16string::npos || end == std::u16string::npos) return document;
    return document.substr(0, begin) + replacement + document.substr(end + close.size());
}

TEST_F(SettingsRestore, RoundTripRestoresTheScannedIndexBitForBitAndPublishesIt) {
    std::vector<std::string> paths;
    for (const char* recipe : {"mpeg2_pal_open", "mpeg2_ntsc", "mpeg1_cif", "mpeg2enc_mpeg1", "mpeg2_long_gop"})
        paths.push_back(CopyOf(recipe, std::string(recipe) + ".m2v"));
    const std::string conformance = qet_test::CorpusStream("conf-sony-ct1.m2v");
    // The conformance stream is optional: where the corpus lacks it, the test runs on the five
    // recipes alone. It is copied into the test's own directory so that it is opened from there
    // like the others.
    if (!conformance.empty()) {
        paths.push_back(dir_ + "/conf-sony-ct1.m2v");
        std::filesystem::copy_file(conformance, paths.back());
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const auto want = indexer_test::ReferenceIndex(path);
        double scannedTimeBase = -1;
        const std::u16string document = ScannedDocument(path, &scannedTimeBase);
        // The time base is the time of the first entry, so the reference index gives the expected
        // value. The restored reader is later held to this same number.
        EXPECT_EQ(scannedTimeBase, want.pts[0]);

        // The reader that made the document is gone, so there is no shared index to attach to and
        // the document is the only way round a scan. It has to be set before Open, which is where
        // it is used.
        WatchedReader restored;
        ASSERT_EQ(SetDocument(restored.reader, document), S_OK);
        ASSERT_EQ(Open(restored.reader, path), S_OK);
        EXPECT_EQ(restored.Percents(), kNoScanEvents);
        EXPECT_EQ(IndexSourceOf(restored.reader), QET_INDEX_RESTORED);
        // The comparison is with the reference index and not with the scanned reader's, so an
        // error that scan and export had in common would show as well.
        ExpectSameIndex(IndexOf(restored.reader), want);
        EXPECT_EQ(TimeBaseOf(restored.reader), scannedTimeBase);
        EXPECT_EQ(delivery_test::CurrentTime(restored.reader), 0.0);
        // Same file name, same index, same time base: the same text.
        EXPECT_TRUE(GetDocument(restored.reader) == document);

        // This reader is given no document, and restored is still open. It can therefore attach
        // only if the restored index was published, and the same event list shows that it did not
        // scan either.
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
    // The expected index of b is taken before any reader opens b, and both readers below are
    // compared with it. Had a's tables slipped through, they would differ from it.
    const auto indexB = indexer_test::ReferenceIndex(b);
    const std::u16string documentA = ScannedDocument(a);

    WatchedReader r;
    // The result of SetDocument is not checked, because the document is judged against the file
    // only when that file is opened. Whether it was refused is read from the reader after Open.
    SetDocument(r.reader, documentA);
    ASSERT_EQ(Open(r.reader, b), S_OK);
    EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
    ExpectSameIndex(IndexOf(r.reader), indexB);
    EXPECT_FALSE(SettingsRefusalOf(r.reader).empty());

    // What b's readers share is b's own index.
    WatchedReader other;
    // The first reader still holds b, so this one attaches to what the first published. Its
    // refusal text must be empty because it was never given a document: a refusal belongs to the
    // reader that had the document, not to the shared index.
    ASSERT_EQ(Open(other.reader, b), S_OK);
    EXPECT_EQ(IndexSourceOf(other.reader), QET_INDEX_ATTACHED);
    ExpectSameIndex(IndexOf(other.reader), indexB);
    EXPECT_TRUE(SettingsRefusalOf(other.reader).empty());
}

TEST_F(SettingsRestore, StoredDocumentServesEveryLaterOpeningOfTheReader) {
    const std::string path = CopyOf("mpeg2enc_film");
    const auto want = indexer_test::ReferenceIndex(path);
    const std::u16string document = ScannedDocument(path);
    WatchedReader r;
    // The document is set once, outside the loop. The second and third rounds can only be restored
    // if the reader keeps it through CloseFile and uses it again.
    SetDocument(r.reader, document);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The sink collects calls over the reader's whole life. Without clearing it, the second
        // round would see 0, 90, 100 twice and fail the comparison.
        r.sink.calls.clear();
        ASSERT_EQ(Open(r.reader, path), S_OK);
        EXPECT_EQ(r.Percents(), kNoScanEvents);
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_RESTORED);
        ExpectSameIndex(IndexOf(r.reader), want);
        // Closing lets go of the index, so the next round has nothing to attach to and must go
        // back to the document.
        ASSERT_EQ(r.reader->CloseFile(), S_OK);
    }
}

TEST_F(SettingsRestore, RejectedDocumentsCostOnlyTheShortcut) {
    const std::string path = CopyOf("mpeg2_no_b");
    const auto want = indexer_test::ReferenceIndex(path);
    const std::u16string good = ScannedDocument(path);
    // Wrong values in front of a table that fails: all must be replaced.
    const std::u16string badDuration = ReplaceElement(good, u"Duration", u"<Duration>99999.0</Duration>");
    // This builds on badDuration, so a document made from it carries both a wrong duration and a
    // wrong time base. If the import kept either value after a table failed, the comparisons at
    // the end of the loop would show it.
    const std::u16string badValues =
        ReplaceElement(badDuration, u"VideoOffsetTime", u"<VideoOffsetTime>123456.0</VideoOffsetTime>");
    // The cases fall into three groups: well-formed XML whose root is not the first thing in the
    // text, tables that are empty, missing or undecodable, and documents without a usable
    // structure. The expected outcome is the same for all of them, so a case needs only a name and
    // a text.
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
        // This has to be an ASSERT: the lines below read the first element and step back two from
        // the end, which is undefined on a shorter list.
        ASSERT_GE(p.size(), kNoScanEvents.size());
        EXPECT_EQ(p.front(), 0);
        EXPECT_EQ(std::vector<LONG>(p.end() - 2, p.end()), (std::vector<LONG>{90, 100}));
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED) << "the file was not scanned";
        ExpectSameIndex(IndexOf(r.reader), want);
        // The probe found the first entry and replaced any time base read.
        EXPECT_EQ(TimeBaseOf(r.reader), want.pts[0]);
        // The export after the scan must equal the untouched document, so neither 99999.0 nor
        // 123456.0 has survived anywhere in what the reader writes.
        EXPECT_TRUE(GetDocument(r.reader) == good);
    }
}

// The import reads the time base before the tables; a probe that finds no
// entry leaves it standing.
TEST_F(SettingsRestore, ProbeWithoutAnEntryKeepsTheTimeBaseOfARejectedDocument) {
    const std::string path = dir_ + "/no-entry.m2v";
    // A start code needs the bytes 00 00 01, and a file made only of 0x55 holds no zero, so
    // neither the probe nor the scan can find an entry.
    qet_test::WriteFileBytes(path, std::vector<unsigned char>(200000, 0x55));
    const std::u16string document =
        u"<MediaFileSettingsXML><FileSpecific><Duration>1234.5</Duration><VideoOffsetTime>777.25</VideoOffsetTime>"
        u"<SeekTable><![CDATA[AAAAAAAAAAA=]]></SeekTable><PTSTable/></FileSpecific></MediaFileSettingsXML>";
    WatchedReader r;
    SetDocument(r.reader, document);
    EXPECT_NE(Open(r.reader, path), S_OK);
    EXPECT_GT(r.Percents().size(), 1u) << "the file was not scanned";
    // The time base can be asked for even though the opening failed. 777.25 occurs only in the
    // document, so it cannot have come from the file.
    EXPECT_EQ(TimeBaseOf(r.reader), 777.25);
}

// The index of path as a document, edited first, written as this library
// writes documents (a fresh checksum, the file's identity): a lie built with
// care, not a damaged document.
std::u16string BuiltDocument(const std::string& path, void (*edit)(indexer_test::PlainIndex&, std::int64_t size),
                             bool identity = true) {
    indexer_test::PlainIndex x = indexer_test::ReferenceIndex(path);
    // A null edit leaves the reference index as it is and gives a genuine document. The file's
    // size is passed along so that an edit can place offsets exactly at or beyond the end.
    if (edit) edit(x, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    const auto id = QETPlatform::ReadFileIdentity(Utf16(path));
    std::u16string document;
    // All values are read from x after the edit, so the export describes the edited tables. Null
    // stands for picture numbers when the table is empty, and for the identity when it is not
    // wanted or could not be read.
    EXPECT_TRUE(NM2VSettings::ExportSettings(document, Utf16(path), x.duration, x.seek, x.pts, x.offsets, x.pts[0],
                                             x.numbers.Empty() ? nullptr : &x.numbers, {}, {}, nullptr,
                                             identity && id ? &*id : nullptr));
    return document;
}

template <class Table, class F>
void ForEach(Table& table, std::uint32_t from, F&& f) {
    // Changes the elements in place from index from to the end of the table. If from is at or past
    // the length nothing is changed, so a test has to make sure the table is long enough.
    for (std::uint32_t i = from; i < table.Length(); ++i) f(table[i]);
}

QETIndex::PictureNumberTable OneMore(const QETIndex::PictureNumberTable& numbers) {
    QETIndex::PictureNumberTable more;
    EXPECT_EQ(more.CopyFrom(numbers), QETPlatform::ErrorCode::None);
    // The added number is the last one plus 1, so the table still increases and only its length is
    // wrong. The table passed in must not be empty, since its last element is read.
    EXPECT_EQ(more.Append(more[more.Length() - 1] + 1), QETPlatform::ErrorCode::None);
    return more;
}

// Widens each char by itself, which is right only for ASCII such as Base64 text. Utf16 is the one
// for names and other UTF-8.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Lie {
    const char* what;
    const char* reason;  // a part of the reason given
    // A plain function pointer accepts only lambdas without captures, which is why the file's size
    // comes in as an argument.
    void (*edit)(indexer_test::PlainIndex&, std::int64_t size);
};

// Every lie is refused with its reason, however carefully the document was
// built, and the opening scans; the untouched document, and one as older
// versions wrote it (no identity, no checksum), are believed.
TEST_F(SettingsRestore, LyingDocumentsAreRefusedWithTheReason) {
    const std::string path = CopyOf("mpeg2_many_entries");
    const auto want = indexer_test::ReferenceIndex(path);
    // The edits reach up to entry 300. In a shorter table, adding 12 from entry 300 would change
    // nothing, and the document would be true and rightly believed.
    ASSERT_GT(want.pts.Length(), 301u);
    using X = indexer_test::PlainIndex;
    // The reasons name the first place where a lie shows. A time 400 ms late passes its successor,
    // so the order breaks at entry 151; 40 ms late it stays in order, and only the comparison with
    // the file finds entry 150. Doubling leaves the first picture number at 0, so the count after
    // entry 0 is the first wrong one. Adding 12 from entry 300 keeps all differences except the
    // one between 299 and 300.
    const Lie lies[] = {
        {"a seek table of one slot", "the seek table does not follow from the times",
         [](X& x, std::int64_t) {
             x.seek.RemoveAll();
             EXPECT_EQ(x.seek.Append(0), QETPlatform::ErrorCode::None);
         }},
        {"picture numbers doubled", "picture count after entry 0 differs",
         [](X& x, std::int64_t) { ForEach(x.numbers, 0, [](std::int64_t& n) { n *= 2; }); }},
        {"picture numbers 12 more from entry 300", "picture count after entry 299 differs",
         [](X& x, std::int64_t) { ForEach(x.numbers, 300, [](std::int64_t& n) { n += 12; }); }},
        {"one entry's time 400 ms later", "times do not increase at entry 151",
         [](X& x, std::int64_t) { x.pts[150] += 400.0; }},
        {"one entry's time a picture later", "entry 150's time differs from the file's",
         [](X& x, std::int64_t) { x.pts[150] += 40.0; }},
        {"the times of entries 200 to 249 a picture later", "entry 200's time differs from the file's",
         [](X& x, std::int64_t) {
             for (std::uint32_t i = 200; i < 250; ++i) x.pts[i] += 40.0;
         }},
        {"a time off the file's clock", "entry 7's time is off the file's clock",
         [](X& x, std::int64_t) { x.pts[7] += 0.5; }},
        {"the duration a picture longer", "the duration differs from the file's",
         [](X& x, std::int64_t) { x.duration += 40.0; }},
        {"the duration off the clock", "the duration ends off the file's clock",
         [](X& x, std::int64_t) { x.duration += 0.25; }},
        {"the duration before the last entry", "than the duration allows",
         [](X& x, std::int64_t) { x.duration = (x.pts[x.pts.Length() - 1] - x.pts[0]) / 2; }},
        {"an offset one byte on", "an entry of the file is missing before entry 1",
         [](X& x, std::int64_t) { x.offsets[1] += 1; }},
        {"an offset at the next entry's", "offsets do not increase",
         [](X& x, std::int64_t) { x.offsets[40] = x.offsets[41]; }},
        {"an offset past the end", "outside the file",
         [](X& x, std::int64_t size) { x.offsets[x.offsets.Length() - 1] = size; }},
        {"a negative first offset", "outside the file", [](X& x, std::int64_t) { x.offsets[0] = -4096; }},
        {"times going backwards", "times do not increase at entry 2",
         [](X& x, std::int64_t) { x.pts[2] = x.pts[1] - 40.0; }},
        {"a time that is not a number", "entry 1's time is not a number",
         [](X& x, std::int64_t) { x.pts[1] = std::numeric_limits<double>::quiet_NaN(); }},
        {"one offset too few", "number of offsets",
         [](X& x, std::int64_t) {
             // Only the last offset is dropped, so those that remain are all correct and just
             // their number disagrees with the times.
             QETIndex::OffsetTable shorter;
             EXPECT_EQ(shorter.AppendRange(x.offsets.Data(), x.offsets.Length() - 1), QETPlatform::ErrorCode::None);
             x.offsets = std::move(shorter);
         }},
        {"picture numbers from 1", "first entry's picture number is not 0",
         [](X& x, std::int64_t) { ForEach(x.numbers, 0, [](std::int64_t& n) { n += 1; }); }},
        {"more seek slots than the duration has", "more slots than the duration allows",
         [](X& x, std::int64_t) {
             // The last slot is repeated, so the added values are ones the table already held and
             // only the number of slots is too large.
             for (int i = 0; i < 10; ++i)
                 EXPECT_EQ(x.seek.Append(x.seek[x.seek.Length() - 1]), QETPlatform::ErrorCode::None);
         }},
        {"more entries than the file can hold", "more entries than a file of",
         [](X& x, std::int64_t size) {
             // Appends size / 4 + 1 entries, one more than the file has room for at four bytes
             // each: 251 for a file of 1000 bytes. Offsets and times grow together so that their
             // counts still agree. The new offsets also lie outside the file, but the reason
             // expected is the count.
             for (std::int64_t i = 0; i <= size / 4; ++i) {
                 EXPECT_EQ(x.offsets.Append(size + i), QETPlatform::ErrorCode::None);
                 EXPECT_EQ(x.pts.Append(x.pts[x.pts.Length() - 1] + 40.0), QETPlatform::ErrorCode::None);
             }
         }},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.what);
        // The reader lives for one round only. Its scanned index goes with it, so the next lie
        // meets a file without a shared index and cannot pass by attaching.
        WatchedReader r;
        SetDocument(r.reader, BuiltDocument(path, lie.edit));
        ASSERT_EQ(Open(r.reader, path), S_OK);
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
        ExpectSameIndex(IndexOf(r.reader), want);
        const std::string reason = SettingsRefusalOf(r.reader);
        EXPECT_NE(reason.find(lie.reason), std::string::npos) << reason;
    }

    const std::u16string genuine = BuiltDocument(path, nullptr);
    // Leaving out the identity is not enough for the older form, since the export still writes a
    // checksum; that element is cut out afterwards. The assertion below makes sure that no
    // identity is left either.
    const std::u16string older = ReplaceElement(BuiltDocument(path, nullptr, false), u"TableChecksum", u"");
    ASSERT_EQ(older.find(u"FileIdentity"), std::u16string::npos);
    for (const std::u16string* document : {&genuine, &older}) {
        WatchedReader r;
        SetDocument(r.reader, *document);
        ASSERT_EQ(Open(r.reader, path), S_OK);
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_RESTORED) << SettingsRefusalOf(r.reader);
        ExpectSameIndex(IndexOf(r.reader), want);
    }
}

// A document handed in with its tables changed by hand, its checksum left as
// it was, is refused for that; so is a document whose identity names another
// version of the file.
TEST_F(SettingsRestore, ADamagedDocumentAndOneOfAnotherVersionAreRefused) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const std::u16string genuine = ScannedDocument(path);
    const auto want = indexer_test::ReferenceIndex(path);
    // One Base64 character of the offsets changed: still a table, still
    // believable to the eye.
    std::u16string damaged = genuine;
    // The text searched for is 22 characters long, so adding 30 lands on the ninth character of
    // the Base64 data.
    const auto offsets = damaged.find(u"<OffsetTable><![CDATA[") + 30;
    // Choosing between A and B makes sure the character really changes, and both belong to the
    // Base64 alphabet, so the table still decodes.
    damaged[offsets] = damaged[offsets] == u'A' ? u'B' : u'A';
    // In the case with one number too many the checksum is removed as well, so that the refusal
    // has to come from comparing the picture numbers with the entries. The last two cases leave
    // the tables alone and spoil only the checksum or the identity.
    struct Case {
        const char* what;
        std::u16string document;
        const char* reason;
    } cases[] = {
        {"a table edited by hand", damaged, "the tables do not match the document's checksum"},
        {"one picture number too many, no checksum",
         ReplaceElement(
             ReplaceElement(genuine, u"TableChecksum", u""), u"PictureNumbers",
             u"<PictureNumbers>" + Widen(*NM2VSettings::EncodeTable(OneMore(want.numbers))) + u"</PictureNumbers>"),
         "picture numbers do not match the entries"},
        {"an unreadable checksum", ReplaceElement(genuine, u"TableChecksum", u"<TableChecksum>not hex</TableChecksum>"),
         "checksum is unreadable"},
        {"an unreadable identity", ReplaceElement(genuine, u"FileIdentity", u"<FileIdentity>1 2 3</FileIdentity>"),
         "file identity is unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedReader r;
        SetDocument(r.reader, c.document);
        ASSERT_EQ(Open(r.reader, path), S_OK);
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
        EXPECT_NE(SettingsRefusalOf(r.reader).find(c.reason), std::string::npos) << SettingsRefusalOf(r.reader);
    }

    // The same bytes written again: another modification time, another version.
    const auto bytes = qet_test::ReadFileBytes(path);
    // The pause lets the file system's clock move on; written at once, the file could get the same
    // time stamp again and count as the same version.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The content stays the same, so the tables in genuine still fit the file. Only the identity
    // recorded at the first opening can tell the two versions apart.
    qet_test::WriteFileBytes(path, bytes);
    WatchedReader r;
    SetDocument(r.reader, genuine);
    ASSERT_EQ(Open(r.reader, path), S_OK);
    EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
    EXPECT_NE(SettingsRefusalOf(r.reader).find("another version of the file (another modification time)"),
              std::string::npos)
        << SettingsRefusalOf(r.reader);
}

}  // namespace
