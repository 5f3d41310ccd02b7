/*
 * Feeds UTF-16 settings documents to ImportSettings and checks the numbers and the three index
 * tables that come out. Imported does one import per object, so cases cannot influence each other,
 * and its sentinels separate a value written as zero from one never written. Documents are built
 * by editing the example or by wrapping new content in a minimal root, and most accepted ones are
 * held against the same small index. Refusals come in two kinds: a document that is malformed or
 * lacks a proper FileSpecific changes nothing, while a bad table leaves what earlier steps stored.
 * Larger tables go through ExportSettings first and are compared bit by bit.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <random>
#include <string>

#include "SettingsDocuments.h"
#include "settings/CSettingsXmlReader.h"
#include "settings/MarkupLimits.h"
#include "settings/SettingsExport.h"
#include "settings/SettingsImport.h"

using namespace NM2VSettings;
using namespace qet_settings_test;
using QETIndex::OffsetTable;
using QETIndex::PtsTable;
using QETIndex::SeekTable;

namespace {

// Differs from 0.0, which the import stores for a missing number, and from the numbers used in the
// documents here.
constexpr double kUnset = -7.0;

// One import into fresh, empty tables, with sentinels in duration and time base.
struct Imported {
    double duration = kUnset;
    double timeBase = kUnset;
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    bool ok = false;

    explicit Imported(std::u16string_view doc) {
        // The member initialisers have run by now, so the sentinels are in place before the import
        // can overwrite them.
        ok = ImportSettings(doc, timeBase, {duration, seek, pts, offsets}) == ErrorCode::None;
    }

    // Nothing at all was written.
    bool Untouched() const {
        // Exact comparison of doubles is right here, because an untouched sentinel is the very
        // value that was stored.
        return duration == kUnset && timeBase == kUnset && seek.Empty() && pts.Empty() && offsets.Empty();
    }
};

// Changes the first match only, so a tag name needs one call for its start tag and another for its
// end tag.
std::u16string Replace(std::u16string s, std::u16string_view from, std::u16string_view to) {
    const auto at = s.find(from);
    // A pattern that is not found fails the test; otherwise a case would silently run on the
    // unchanged example. It is EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_NE(at, std::u16string::npos) << Narrow(std::u16string(from));
    if (at != std::u16string::npos) s.replace(at, from.size(), to);
    return s;
}

const std::u16string kExample = kExampleDocument;

// The example with its FileSpecific content replaced.
std::u16string WithFileSpecific(std::u16string_view content) {
    return u"<MediaFileSettingsXML><VideoFileType>25</VideoFileType><FileSpecific>" + std::u16string(content) +
           u"</FileSpecific></MediaFileSettingsXML>";
}

// The smallest tables that import successfully and match ExpectExampleIndex. 32 Base64 characters
// give 24 zero bytes, so three seek entries; the other two texts give 8 bytes each, where the
// ending VEA= holds 0x54 0x40, the high bytes of 80.0 in little-endian order.
const std::u16string kTables =
    u"<SeekTable><![CDATA[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]]></SeekTable><PTSTable><![CDATA[AAAAAAAAVEA=]]></PTSTable>"
    u"<OffsetTable><![CDATA[AAAAAAAAAAA=]]></OffsetTable>";

// The ASSERTs keep the element reads below from indexing an empty table. They leave only this
// helper, so a calling test carries on after a failure.
void ExpectExampleIndex(const Imported& r, const std::string& what) {
    EXPECT_TRUE(r.ok) << what;
    EXPECT_EQ(r.seek.Length(), 3u) << what;
    for (std::uint32_t i = 0; i < r.seek.Length(); ++i) EXPECT_EQ(r.seek[i], 0) << what;
    ASSERT_EQ(r.pts.Length(), 1u) << what;
    EXPECT_EQ(r.pts[0], 80.0) << what;
    ASSERT_EQ(r.offsets.Length(), 1u) << what;
    EXPECT_EQ(r.offsets[0], 0) << what;
}

}  // namespace

TEST(SettingsImport, ExampleDocumentRestoresTheOneEntryIndex) {
    Imported r(kExample);
    ExpectExampleIndex(r, "example");
    EXPECT_EQ(r.duration, 1234.5);
    EXPECT_EQ(r.timeBase, 80.0);
}

TEST(SettingsImport, DocumentsAccepted) {
    struct Case {
        const char* what;
        std::u16string doc;
    };
    // Several cases hold a decoy that would break the import if it were picked: the nested
    // SeekTable has 3 bytes, less than one element, and the later SeekTable and FileSpecific are
    // empty. The cut of 23 characters removes the end tag of the root so that a second
    // FileSpecific fits in before it. In the surrogate case the z keeps the two halves from
    // forming a pair and also ends the hex escape.
    const Case cases[] = {
        {"another root name",
         Replace(Replace(kExample, u"<MediaFileSettingsXML>", u"<Other>"), u"</MediaFileSettingsXML>", u"</Other>")},
        {"white space and a byte order mark before the root", u"\uFEFF \r\n\t" + kExample},
        {"comments and processing instructions after the root", kExample + u"<!-- c --><?pi x?>\n"},
        {"other elements, attributes and comments around the fields",
         WithFileSpecific(u"<Extra a=\"1\"><SeekTable>AAAA</SeekTable></Extra><!-- x -->" + kTables +
                          u"<Duration>1</Duration>")},
        {"root attributes and a prefixed namespace",
         Replace(kExample, u"<MediaFileSettingsXML>", u"<MediaFileSettingsXML v=\"2\" xmlns:q=\"urn:q\">")},
        {"non-ASCII path",
         Replace(kExample, u"C:\\v\\clip.m2v", u"/m/\u00e9t\u00e9/\u4e2d\U0001F600 &amp; \uFFFD.m2v")},
        {"unpaired surrogate in the path", Replace(kExample, u"C:\\v\\clip.m2v", u"a\xD800z\xDC00")},
        {"a later FileSpecific is ignored",
         kExample.substr(0, kExample.size() - 23) + u"<FileSpecific></FileSpecific></MediaFileSettingsXML>"},
        {"a later SeekTable is ignored", WithFileSpecific(kTables + u"<SeekTable/>")},
        {"FileSpecific after other children of the root",
         u"<r><A><FileSpecific/></A><FileSpecific>" + kTables + u"</FileSpecific></r>"},
    };
    for (const auto& c : cases) {
        Imported r(c.doc);
        ExpectExampleIndex(r, c.what);
    }
}

TEST(SettingsImport, DocumentsRefusedChangeNothing) {
    struct Case {
        const char* what;
        std::u16string doc;
    };
    // White space and a byte order mark may precede the root, but a declaration, comment,
    // processing instruction or document type may not. FileSpecific must be a direct child of the
    // root, in no namespace and with exact case. The NUL case passes the length 5, because a
    // string built from the pointer alone would end at the NUL.
    const Case cases[] = {
        {"empty text", u""},
        {"white space only", u"  \r\n "},
        {"XML declaration before the root", u"<?xml version=\"1.0\"?>" + kExample},
        {"XML declaration with encoding", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + kExample},
        {"comment before the root", u"<!-- settings -->" + kExample},
        {"processing instruction before the root", u"<?pi x?>" + kExample},
        {"document type before the root", u"<!DOCTYPE MediaFileSettingsXML>" + kExample},
        {"no FileSpecific", u"<MediaFileSettingsXML><VideoFileType>25</VideoFileType></MediaFileSettingsXML>"},
        {"FileSpecific in other case",
         Replace(Replace(kExample, u"<FileSpecific>", u"<fileSpecific>"), u"</FileSpecific>", u"</fileSpecific>")},
        {"FileSpecific not a child of the root", u"<r><A><FileSpecific>" + kTables + u"</FileSpecific></A></r>"},
        {"FileSpecific is the root", u"<FileSpecific>" + kTables + u"</FileSpecific>"},
        {"prefixed FileSpecific", u"<r xmlns:x=\"urn:x\"><x:FileSpecific>" + kTables + u"</x:FileSpecific></r>"},
        {"FileSpecific in a default namespace",
         u"<r xmlns=\"urn:x\"><FileSpecific>" + kTables + u"</FileSpecific></r>"},
        {"undeclared prefix", u"<r><x:a/><FileSpecific>" + kTables + u"</FileSpecific></r>"},
        {"unclosed root", kExample.substr(0, kExample.size() - 1)},
        {"mismatched end tag", Replace(kExample, u"</VideoFileType>", u"</VideoFiletype>")},
        {"content after the root", kExample + u"<again/>"},
        {"text after the root", kExample + u"x"},
        {"undeclared entity", Replace(kExample, u"clip", u"&clip;")},
        {"NUL character", Replace(kExample, u"clip", std::u16string(u"cl\0ip", 5))},
        {"control character", Replace(kExample, u"clip", u"cl\x01ip")},
        {"broken table element", Replace(kExample, u"</PTSTable>", u"</PTSTable")},
        {"text before the root", u"x" + kExample},
    };
    for (const auto& c : cases) {
        Imported r(c.doc);
        EXPECT_FALSE(r.ok) << c.what;
        // In the cases with content after the root, the error appears only once the fields have
        // gone by, so the import must not store anything before the document has been parsed to
        // its end.
        EXPECT_TRUE(r.Untouched()) << c.what;
    }
}

// Absent numbers are not an error: they are stored as zero, replacing the sentinels, and the
// tables still import.
TEST(SettingsImport, MissingDurationAndTimeBaseGiveZero) {
    Imported r(WithFileSpecific(kTables));
    ExpectExampleIndex(r, "no numbers");
    EXPECT_EQ(r.duration, 0.0);
    EXPECT_EQ(r.timeBase, 0.0);
}

TEST(SettingsImport, NumberTexts) {
    struct Case {
        std::u16string text;
        double value;
    };
    // The text of CDATA, character references and child elements is joined before conversion, so
    // 1&#50;34.5 becomes 1234.5, as &#50; is the digit 2. Conversion then takes the longest
    // leading number: 1,5 stops at the comma and gives 1, and text without a number gives 0.
    const Case cases[] = {
        {u"1234.5abc", 1234.5},
        {u"abc", 0.0},
        {u"", 0.0},
        {u"\r\n  1234.5  \r\n", 1234.5},
        {u"<![CDATA[12]]>34.5", 1234.5},
        {u"1&#50;34.5", 1234.5},
        {u"<!-- c -->1234<b>.5</b>", 1234.5},
        {u"1,5", 1.0},
        {u"-1e3", -1000.0},
    };
    for (const auto& c : cases) {
        // The same text goes into both number fields, so they are held to the same rules; the
        // tables are there because an import without them fails.
        Imported r(WithFileSpecific(u"<Duration>" + c.text + u"</Duration><VideoOffsetTime>" + c.text +
                                    u"</VideoOffsetTime>" + kTables));
        EXPECT_TRUE(r.ok) << Narrow(c.text);
        EXPECT_EQ(r.duration, c.value) << Narrow(c.text);
        EXPECT_EQ(r.timeBase, c.value) << Narrow(c.text);
    }
}

// Line breaks, added white space and CDATA markers must not affect the decoded tables.
TEST(SettingsImport, TableTextFormsDecodeTheSame) {
    // 100 elements, so the encoder's text spans several lines.
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seek.Append(i / 3), QETPlatform::ErrorCode::None);
        EXPECT_EQ(pts.Append(1001.0 / 30.0 * i + 80.0), QETPlatform::ErrorCode::None);
        EXPECT_EQ(offsets.Append(4096LL * i), QETPlatform::ErrorCode::None);
    }
    std::u16string doc;
    ASSERT_TRUE(ExportSettings(doc, u"x", 3300.0, seek, pts, offsets, 80.0));
    // Without line breaks in the exported text, the forms that remove them would test nothing.
    ASSERT_NE(doc.find(u"\r\n"), std::u16string::npos);

    auto without = [](std::u16string s, std::u16string_view chars) {
        std::erase_if(s, [&](char16_t c) { return chars.find(c) != std::u16string_view::npos; });
        return s;
    };
    // Adds white space inside CDATA sections only, since elsewhere it could split a tag. The 9 is
    // the length of the opening marker.
    auto spaced = [](const std::u16string& s) {
        std::u16string out;
        std::size_t from = 0;
        for (std::size_t at; (at = s.find(u"<![CDATA[", from)) != std::u16string::npos;) {
            const std::size_t begin = at + 9, end = s.find(u"]]>", begin);
            out.append(s, from, begin - from);
            for (std::size_t i = begin; i < end; ++i) {
                out += s[i];
                if (i % 5 == 0) out += u"  \t\r\n ";
            }
            // The closing marker is not skipped: it is copied with the next stretch, or by the
            // final substr after the last section.
            from = end;
        }
        return out + s.substr(from);
    };
    // Dropping the markers leaves well-formed XML, because Base64 has no markup characters and the
    // exported path is just x.
    auto plainText = [](std::u16string s) {
        for (auto at = s.find(u"<![CDATA["); at != std::u16string::npos; at = s.find(u"<![CDATA[")) s.erase(at, 9);
        for (auto at = s.find(u"]]>"); at != std::u16string::npos; at = s.find(u"]]>")) s.erase(at, 3);
        return s;
    };
    const std::pair<const char*, std::u16string> forms[] = {
        {"as written", doc},
        {"without line breaks", without(doc, u"\r\n")},
        {"with extra white space", spaced(doc)},
        {"as plain text", plainText(doc)},
        {"as plain text without line breaks", plainText(without(doc, u"\r\n"))},
    };
    for (const auto& [what, form] : forms) {
        Imported r(form);
        EXPECT_TRUE(r.ok) << what;
        EXPECT_TRUE(SameBits(r.seek, seek)) << what;
        EXPECT_TRUE(SameBits(r.pts, pts)) << what;
        EXPECT_TRUE(SameBits(r.offsets, offsets)) << what;
    }
    // A table split over text, CDATA and a child element's text reads as one.
    Imported split(
        WithFileSpecific(u"<SeekTable>AAAAAA<![CDATA[AAAAAAAAAA]]><b>AAAAAA<c>AAAAAAAA</c></b>AA</SeekTable>"
                         u"<PTSTable>AAAAAAAAVEA=</PTSTable><OffsetTable>AAAAAAAAAAA=</OffsetTable>"));
    // The pieces hold 6, 10, 6, 8 and 2 characters, 32 together, which is three zero entries. The
    // first ends in the middle of a group of four, so decoding the pieces separately would go
    // wrong.
    ExpectExampleIndex(split, "split table");
}

// Fixes the order of the steps: both numbers, then seek, PTS and offset table. The first table
// that yields no element ends the import, and what was stored before it stays. With PTSTable
// missing, for instance, one seek entry remains and the valid OffsetTable is not read into its
// table.
TEST(SettingsImport, PartialStateByFailingStep) {
    struct Case {
        const char* what;
        std::u16string tables;
        std::uint32_t seek, pts, offsets;
    };
    const std::u16string seek = u"<SeekTable>AAAAAAAAAAA=</SeekTable>";
    const std::u16string pts = u"<PTSTable>AAAAAAAAVEA=</PTSTable>";
    const std::u16string offsets = u"<OffsetTable>AAAAAAAAAAA=</OffsetTable>";
    const Case cases[] = {
        {"empty SeekTable", u"<SeekTable/>" + pts + offsets, 0, 0, 0},
        {"missing SeekTable", pts + offsets, 0, 0, 0},
        {"SeekTable of one character", u"<SeekTable>A</SeekTable>" + pts + offsets, 0, 0, 0},
        {"missing PTSTable", seek + offsets, 1, 0, 0},
        {"empty PTSTable", seek + u"<PTSTable><![CDATA[]]></PTSTable>" + offsets, 1, 0, 0},
        {"missing OffsetTable", seek + pts, 1, 1, 0},
        {"OffsetTable of white space", seek + pts + u"<OffsetTable> \r\n </OffsetTable>", 1, 1, 0},
    };
    for (const auto& c : cases) {
        Imported r(WithFileSpecific(u"<Duration>1234.5</Duration><VideoOffsetTime>80</VideoOffsetTime>" + c.tables));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.duration, 1234.5) << c.what;
        EXPECT_EQ(r.timeBase, 80.0) << c.what;
        EXPECT_EQ(r.seek.Length(), c.seek) << c.what;
        EXPECT_EQ(r.pts.Length(), c.pts) << c.what;
        EXPECT_EQ(r.offsets.Length(), c.offsets) << c.what;
    }
}

// Tables with many random values must survive export and import exactly, and a second export must
// reproduce the first text.
TEST(SettingsImport, RoundTripIsBitIdenticalAndStable) {
    std::mt19937_64 rng(12345);
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    std::int64_t offset = 0;
    for (int i = 0; i < 50000; ++i) {
        offset += 1 + static_cast<std::int64_t>(rng() % 200000);
        EXPECT_EQ(offsets.Append(offset), QETPlatform::ErrorCode::None);
        // The shift leaves 53 random bits, which a double holds exactly, and ldexp changes only
        // the exponent, so the full precision of the format is exercised.
        EXPECT_EQ(pts.Append(std::ldexp(static_cast<double>(rng() >> 11), -20)), QETPlatform::ErrorCode::None);
    }
    // Integer division gives 0, 1, 2, 3, 5, 6 and so on up to 49998, so the entries stay below the
    // 50000 elements of the other tables.
    for (int j = 0; j < 40000; ++j) EXPECT_EQ(seek.Append(j * 5 / 4), QETPlatform::ErrorCode::None);
    // Mixes characters that XML must escape with others outside ASCII.
    const std::u16string path = u"/media/\u00e9t\u00e9 & <clips>/a'b\".m2v";
    std::u16string doc;
    ASSERT_TRUE(ExportSettings(doc, path, 19999876.125, seek, pts, offsets, 1000.0 / 3.0));
    Imported r(doc);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.duration, 19999876.125);
    // The time base is written with six decimals, so 1000/3 returns as the double nearest to
    // 333.333333. The duration ends in .125 and loses nothing.
    EXPECT_EQ(r.timeBase, std::stod("333.333333"));
    EXPECT_TRUE(SameBits(r.seek, seek));
    EXPECT_TRUE(SameBits(r.pts, pts));
    EXPECT_TRUE(SameBits(r.offsets, offsets));
    // Exporting what was imported gives the same document again.
    std::u16string again;
    // Uses the imported time base, which is already rounded, so writing it again must give the
    // same digits.
    ASSERT_TRUE(ExportSettings(again, path, r.duration, r.seek, r.pts, r.offsets, r.timeBase));
    EXPECT_EQ(again, doc);
}

TEST(SettingsImport, ParserErrorsAreSilent) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Imported a(Replace(kExample, u"</VideoFileType>", u"</Wrong>"));
    Imported b(Replace(kExample, u"clip", u"&undeclared;"));
    // Binding a prefix to an empty namespace name is a namespace error, a different kind from the
    // mismatched tag and the undeclared entity above.
    Imported c(u"<r xmlns:x=\"\"><x:y/></r>");
    // Both captures end before the expectations run, so that a failure message is printed and not
    // swallowed.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(a.ok || b.ok || c.ok);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

// The samples sit at the edges of the UTF-8 lengths, such as U+07FF with two bytes and U+0800 with
// three, and at both ends of the surrogate range.
TEST(SettingsImport, CharactersOutsideAsciiAnywhereInThePath) {
    const std::u16string samples[] = {u"\u00e9",     u"\u07ff",     u"\u0800", u"\u4e2d", u"\ufffd",
                                      u"\U0001F600", u"\U0010FFFF", u"\xD800", u"\xDFFF"};
    for (const auto& sample : samples) {
        // Moves the sample through the path, so that a conversion that handles text in blocks
        // meets it at different offsets.
        for (std::size_t at = 0; at < 17; ++at) {
            std::u16string path(17, u'p');
            path.insert(at, sample);
            Imported r(Replace(kExample, u"C:\\v\\clip.m2v", path));
            ExpectExampleIndex(r, "character at " + std::to_string(at));
        }
    }
}
