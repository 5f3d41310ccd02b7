/*
 * Exports small indexes as settings documents and checks the text, then what importing it gives
 * back. A one-entry index must reproduce kExampleDocument with a checksum element put in before
 * the seek table, and the variants for other paths and time bases are cut from that same text.
 * Expected checksums are computed from the tables, not spelled out. A longer index goes through
 * export and import and is compared bit for bit. Empty tables must make the export fail without
 * touching the output string.
 */
#include <gtest/gtest.h>

#include <string>

#include "SettingsDocuments.h"
#include "settings/SettingsExport.h"
#include "settings/SettingsImport.h"
#include "settings/TableChecksum.h"

using namespace NM2VSettings;
using namespace qet_settings_test;
using QETIndex::OffsetTable;
using QETIndex::PtsTable;
using QETIndex::SeekTable;

namespace {

// Holds the same tables as kExampleDocument: three zeros for seeking, one time of 80.0 and one
// offset of 0. Tests compare whole texts, so a change here needs the matching change in that
// document.
struct OneEntryIndex {
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    OneEntryIndex() {
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(seek.Append(0), QETPlatform::ErrorCode::None);
        EXPECT_EQ(pts.Append(80.0), QETPlatform::ErrorCode::None);
        EXPECT_EQ(offsets.Append(0), QETPlatform::ErrorCode::None);
    }
};

// Replaces the first occurrence only. Text that is not found fails the test and comes back
// unchanged, since replace at npos would throw.
std::u16string Replace(std::u16string s, std::u16string_view from, std::u16string_view to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::u16string::npos);
    if (at != std::u16string::npos) s.replace(at, from.size(), to);
    return s;
}

// The example document with the checksum of the index's tables before them:
// what every document written now holds.
std::u16string ExampleWithChecksum(const OneEntryIndex& index) {
    // nullptr stands for an index without picture numbers, which then do not enter the checksum.
    const std::string checksum =
        FormatChecksum(TablesChecksum(DigestOf(index.seek), DigestOf(index.pts), DigestOf(index.offsets), nullptr));
    // The tag searched for is repeated at the end of the replacement, so the new element lands in
    // front of it.
    return Replace(kExampleDocument, u"<SeekTable>",
                   u"<TableChecksum>" + Widen(checksum) + u"</TableChecksum><SeekTable>");
}

}  // namespace

TEST(SettingsExport, OneEntryIndexGivesTheExampleDocumentWithItsChecksum) {
    OneEntryIndex index;
    std::u16string doc;
    ASSERT_TRUE(ExportSettings(doc, u"C:\\v\\clip.m2v", 1234.5, index.seek, index.pts, index.offsets, 80.0));
    // Narrow makes a failure readable. Nothing is lost by it, as the expected text is plain ASCII
    // and any other character would turn into "?" and differ.
    EXPECT_EQ(Narrow(doc), Narrow(ExampleWithChecksum(index)));
    // The same index and time base give the same text every time.
    std::u16string again;
    ASSERT_TRUE(ExportSettings(again, u"C:\\v\\clip.m2v", 1234.5, index.seek, index.pts, index.offsets, 80.0));
    EXPECT_EQ(again, doc);
}

// Markup characters in a path are escaped, an empty path gives a self-closed element, and
// characters beyond ASCII, surrogate pairs included, stay as they are.
TEST(SettingsExport, PathAndTimeBaseForms) {
    OneEntryIndex index;
    struct Case {
        std::u16string path;
        double timeBase;
        std::u16string expected;
    };
    // One checksum serves every row: it covers the tables, not the path or the time base.
    const std::u16string example = ExampleWithChecksum(index);
    const Case cases[] = {
        {u"C:\\a&b'<c>\".m2v", 80.0, Replace(example, u"C:\\v\\clip.m2v", u"C:\\a&amp;b&apos;&lt;c&gt;&quot;.m2v")},
        {u"", 80.0, Replace(example, u"<VideoFilePath>C:\\v\\clip.m2v</VideoFilePath>", u"<VideoFilePath/>")},
        {u"C:\\v\\clip.m2v", 0.0, Replace(example, u"<VideoOffsetTime>80.000000<", u"<VideoOffsetTime>0.000000<")},
        {u"/v/\u00e9t\u00e9 \u4e2d\U0001F600.m2v", 80.0,
         Replace(example, u"C:\\v\\clip.m2v", u"/v/\u00e9t\u00e9 \u4e2d\U0001F600.m2v")},
    };
    for (const auto& c : cases) {
        std::u16string doc;
        ASSERT_TRUE(ExportSettings(doc, c.path, 1234.5, index.seek, index.pts, index.offsets, c.timeBase));
        EXPECT_EQ(doc, c.expected) << Narrow(c.path);
    }
}

// First no table has entries, then exactly one is empty at a time, so each table's own check is
// reached. The string is shared by the four calls and still has to hold "previous" at the end.
TEST(SettingsExport, AnEmptyTableFailsAndLeavesTheDocumentAlone) {
    OneEntryIndex full;
    const SeekTable noSeek;
    const PtsTable noPts;
    const OffsetTable noOffsets;
    const std::u16string before = u"previous";
    std::u16string doc = before;
    EXPECT_FALSE(ExportSettings(doc, u"p", 0.0, noSeek, noPts, noOffsets, 0.0));
    EXPECT_FALSE(ExportSettings(doc, u"p", 0.0, noSeek, full.pts, full.offsets, 0.0));
    EXPECT_FALSE(ExportSettings(doc, u"p", 0.0, full.seek, noPts, full.offsets, 0.0));
    EXPECT_FALSE(ExportSettings(doc, u"p", 0.0, full.seek, full.pts, noOffsets, 0.0));
    EXPECT_EQ(doc, before);
}

TEST(SettingsExport, LongTablesAreSplitIntoLinesAndReadBack) {
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    // The seek values come in pairs, 0, 0, 1, 1 up to 49, the times run from 80 to 4040 and the
    // offsets from 17 to 99017. A swapped, lost or shifted entry would show in the comparison.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seek.Append(i / 2), QETPlatform::ErrorCode::None);
        EXPECT_EQ(pts.Append(80.0 + 40.0 * i), QETPlatform::ErrorCode::None);
        EXPECT_EQ(offsets.Append(1000 * i + 17), QETPlatform::ErrorCode::None);
    }
    std::u16string doc;
    ASSERT_TRUE(ExportSettings(doc, u"x.m2v", 4000.0, seek, pts, offsets, 80.0));
    EXPECT_NE(doc.find(u"\r\n"), std::u16string::npos);
    // Neither -1 is a value that was exported, so both must have been overwritten by the import.
    double duration = -1, timeBase = -1;
    SeekTable seek2;
    PtsTable pts2;
    OffsetTable offsets2;
    ASSERT_EQ(ImportSettings(doc, timeBase, {duration, seek2, pts2, offsets2}), ErrorCode::None);
    EXPECT_EQ(duration, 4000.0);
    EXPECT_EQ(timeBase, 80.0);
    EXPECT_TRUE(SameBits(seek, seek2));
    EXPECT_TRUE(SameBits(pts, pts2));
    EXPECT_TRUE(SameBits(offsets, offsets2));
}

TEST(SettingsExport, TheFileIdentityWhenGivenAndTheChecksumOfEveryTableWritten) {
    OneEntryIndex index;
    QETIndex::PictureNumberTable numbers;
    EXPECT_EQ(numbers.Append(0), QETPlatform::ErrorCode::None);
    EXPECT_EQ(numbers.Append(12), QETPlatform::ErrorCode::None);
    const QETPlatform::FileIdentity identity{2049, 77, 524438, 1700000000123456789, 0xfeedfacecafebeefull};
    std::u16string plain, full;
    ASSERT_TRUE(ExportSettings(plain, u"/v/clip.m2v", 1234.5, index.seek, index.pts, index.offsets, 80.0));
    // Differs from the call above only in the picture numbers and the identity, so these alone
    // account for the differences checked below.
    ASSERT_TRUE(ExportSettings(full, u"/v/clip.m2v", 1234.5, index.seek, index.pts, index.offsets, 80.0, &numbers, {},
                               {}, nullptr, &identity));
    EXPECT_EQ(plain.find(u"<FileIdentity>"), std::u16string::npos);
    EXPECT_NE(full.find(u"<FileIdentity>" + Widen(QETPlatform::FormatFileIdentity(identity)) + u"</FileIdentity>"),
              std::u16string::npos);
    // The picture numbers are part of what the checksum covers.
    const TableDigest n = DigestOf(numbers);
    const std::string withNumbers =
        FormatChecksum(TablesChecksum(DigestOf(index.seek), DigestOf(index.pts), DigestOf(index.offsets), &n));
    EXPECT_NE(full.find(u"<TableChecksum>" + Widen(withNumbers) + u"</TableChecksum>"), std::u16string::npos);
    // The document without picture numbers must carry another checksum, otherwise a lost number
    // table would go unnoticed.
    EXPECT_EQ(plain.find(Widen(withNumbers)), std::u16string::npos);
    EXPECT_EQ(ParseChecksum(withNumbers),
              TablesChecksum(DigestOf(index.seek), DigestOf(index.pts), DigestOf(index.offsets), &n));
    // Refused are texts too short or too long, a letter that is no hexadecimal digit, and a
    // leading space, which the strtoull family would skip.
    for (const char* bad : {"", "123", "00000000000000000", "000000000000000g", " 000000000000000"})
        EXPECT_FALSE(ParseChecksum(bad).has_value()) << bad;
}
