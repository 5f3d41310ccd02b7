// Documents from outside: none may crash, hang or exhaust memory.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>

#include "SettingsDocuments.h"
#include "settings/CSettingsXmlReader.h"
#include "settings/MarkupLimits.h"
#include "settings/SettingsImport.h"
#include "tests/support/TestStreams.h"

using namespace NM2VSettings;
using namespace qet_settings_test;

namespace {

// Reduces the import to accepted or refused and drops the values read. A refusal does not say why
// here, so the tests pair refused documents with a similar one that must pass.
bool Import(std::u16string_view doc) {
    double duration = 0, timeBase = 0;
    QETIndex::SeekTable seek;
    QETIndex::PtsTable pts;
    QETIndex::OffsetTable offsets;
    return ImportSettings(doc, timeBase, {duration, seek, pts, offsets}) == ErrorCode::None;
}

// One valid entry in each table. A refusal must then come from what a test adds around them, not
// from the tables.
const std::u16string kTables =
    u"<SeekTable>AAAAAAAAAAA=</SeekTable><PTSTable>AAAAAAAAVEA=</PTSTable><OffsetTable>AAAAAAAAAAA=</OffsetTable>";

// The first argument goes in front of the root element, where a document type belongs. The second
// goes inside the root, ahead of FileSpecific.
std::u16string Document(std::u16string_view before, std::u16string_view insideRoot = u"") {
    return std::u16string(before) + u"<r>" + std::u16string(insideRoot) + u"<FileSpecific>" + kTables +
           u"</FileSpecific></r>";
}

// Anonymous memory that is reserved, not committed: pages never touched cost nothing.
class Reservation {
public:
    // Reserving may fail, and Bytes() is then null, so callers must check it before writing.
    explicit Reservation(std::size_t bytes) : size_(bytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // mmap reports failure as MAP_FAILED, which is not null. It is turned into null here so
        // that the destructor and the callers can test for it simply.
        data_ = p == MAP_FAILED ? nullptr : p;
    }
    ~Reservation() {
        if (data_) munmap(data_, size_);
    }
    char* Bytes() const { return static_cast<char*>(data_); }

private:
    void* data_;
    std::size_t size_;
};

}  // namespace

TEST(SettingsImportSafety, EntityAndDtdDocumentsAreRefused) {
    std::u16string laughs = u"<!DOCTYPE r [<!ENTITY a \"lollollollollollollollollollol\">";
    // Ten entities, b to k, each made of ten references to the one before. Expanding k would give
    // 10 to the power of 10 copies of a's text from a document of a few hundred characters.
    for (char16_t c = u'b'; c <= u'k'; ++c) {
        laughs += u"<!ENTITY ";
        laughs += c;
        laughs += u" \"";
        // c - 1 names the previous entity: for b this writes "&a;" ten times.
        for (int i = 0; i < 10; ++i) (laughs += u'&') += static_cast<char16_t>(c - 1), laughs += u';';
        laughs += u"\">";
    }
    laughs += u"]>";
    const std::string secretPath = qet_test::TempDir() + "/secret.txt";
    // The file holds the same text as the seek table in kTables. If the parser did fetch it as an
    // entity, the tables would be usable and the import would succeed, so the test would notice.
    // With other content the document would be refused either way.
    qet_test::WriteFileBytes(secretPath, {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', '='});
    const std::u16string secret = Widen(secretPath);
    const std::pair<const char*, std::u16string> cases[] = {
        {"entity expansion", Document(laughs, u"<x>&k;</x>")},
        {"external entity", Document(u"<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret + u"\">]>", u"<x>&s;</x>")},
        {"external entity as a table",
         u"<!DOCTYPE r [<!ENTITY s SYSTEM \"" + secret +
             u"\">]><r><FileSpecific><SeekTable>&s;</SeekTable>"
             u"<PTSTable>&s;</PTSTable><OffsetTable>&s;</OffsetTable></FileSpecific></r>"},
        {"external DTD", Document(u"<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/x.dtd\">")},
        {"parameter entity", Document(u"<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + secret + u"\"> %p;]>")},
        {"document type after the root", Document(u"") + u"<!DOCTYPE r [<!ENTITY a \"b\">]>"},
        {"entity reference without a document type", Document(u"", u"<x>&k;</x>")},
    };
    for (const auto& [what, doc] : cases) EXPECT_FALSE(Import(doc)) << what;
    // Shows that the frame shared by most cases is accepted, so the added markup is what gets them
    // refused.
    EXPECT_TRUE(Import(Document(u""))) << "the control document";
}

TEST(SettingsImportSafety, OversizedDocumentsAreRefusedWithoutReading) {
    // 2 GiB and 4 GiB of UTF-8 text (the form the reader keeps), only the
    // first page written.
    for (std::size_t bytes : {kMaxDocumentBytes + 1, std::size_t(1) << 32}) {
        // The first size is one byte past the limit. The second is 2 to the power of 32, which
        // becomes 0 when cut to 32 bits, so a length kept in too small a type would pass for a
        // short document.
        Reservation memory(bytes);
        // Too little address space says nothing about the import, so the test is skipped, not
        // failed. Skipping leaves the test, so a later size is not tried either.
        if (!memory.Bytes()) GTEST_SKIP() << "cannot reserve " << bytes << " bytes of address space";
        const std::u16string wide = Document(u"");
        const std::string head(wide.begin(), wide.end());
        // Only the head is written. The rest of the mapping reads as zero bytes, and touching it
        // would make the system supply gigabytes of pages.
        std::copy(head.begin(), head.end(), memory.Bytes());
        double duration = 0, timeBase = 0;
        QETIndex::SeekTable seek;
        QETIndex::PtsTable pts;
        QETIndex::OffsetTable offsets;
        EXPECT_NE(ImportSettings(std::string_view(memory.Bytes(), bytes), timeBase, {duration, seek, pts, offsets}),
                  ErrorCode::None)
            << bytes;
        // The same head alone is a good document.
        EXPECT_EQ(
            ImportSettings(std::string_view(memory.Bytes(), head.size()), timeBase, {duration, seek, pts, offsets}),
            ErrorCode::None);
    }
}

TEST(SettingsImportSafety, NestingBeyondTheLimitIsRefused) {
    // Puts depth elements inside one another within the root, which makes depth + 1 levels. One
    // less than the limit therefore just fits.
    auto nested = [](std::size_t depth) {
        std::u16string open, close;
        for (std::size_t i = 0; i < depth; ++i) open += u"<d>", close += u"</d>";
        return Document(u"", open + close);
    };
    // The root counts as one level, "d" starts at two.
    EXPECT_TRUE(Import(nested(kMaxElementDepth - 1)));
    EXPECT_FALSE(Import(nested(kMaxElementDepth)));
    // Far past the limit, where code that recursed once a level could run out of stack.
    EXPECT_FALSE(Import(nested(100000)));
}

TEST(SettingsImportSafety, QuadraticMarkupIsRefused) {
    // Numbers the names, as in <x a0="v" a1="v"/> for n = 2. XML forbids the same attribute twice
    // in a tag, so repeated names would be refused for that reason and not for their count.
    auto attributes = [](std::size_t n, const char16_t* prefix) {
        std::u16string tag = u"<x";
        for (std::size_t i = 0; i < n; ++i) {
            tag += u' ';
            tag += prefix;
            tag += Widen(std::to_string(i));
            tag += u"=\"v\"";
        }
        return tag + u"/>";
    };
    // The pair at the limit and one past it pins the exact bound. 200000 is a size at which
    // comparing each attribute with the others would take very long.
    EXPECT_TRUE(Import(Document(u"", attributes(kMaxAttributesPerTag, u"a"))));
    EXPECT_FALSE(Import(Document(u"", attributes(kMaxAttributesPerTag + 1, u"a"))));
    EXPECT_FALSE(Import(Document(u"", attributes(200000, u"a"))));
    EXPECT_TRUE(Import(Document(u"", attributes(kMaxNamespaceDeclarations, u"xmlns:n"))));
    EXPECT_FALSE(Import(Document(u"", attributes(kMaxNamespaceDeclarations + 1, u"xmlns:n"))));
    // Spread over many tags the declarations still count.
    std::u16string spread;
    // The <= writes one tag more than the limit. No tag holds more than one declaration, so only a
    // count kept over the whole document refuses this.
    for (std::size_t i = 0; i <= kMaxNamespaceDeclarations; ++i)
        spread += u"<y xmlns:n=\"urn:" + Widen(std::to_string(i)) + u"\"/>";
    EXPECT_FALSE(Import(Document(u"", spread)));
}

// Calls the check on its own, without a parser behind it, so a result of true speaks of limits and
// not of well-formed XML.
TEST(SettingsMarkupLimits, CountsOnlyAttributesOfStartTags) {
    // 300 is more than a tag may have. Taking each "=" for an attribute would wrongly refuse
    // comments, CDATA, processing instructions, text and quoted values filled with them.
    const std::string many(300, '=');
    std::string attrs = "<x";
    // The value is a quoted ">". A scan that ended the tag there would count one attribute and
    // miss the other 299.
    for (int i = 0; i < 300; ++i) attrs += " a" + std::to_string(i) + "='>'";
    const std::pair<std::string, bool> cases[] = {
        {"<r><!-- a=1 " + many + " --><![CDATA[" + many + "]]><?pi " + many + "?>" + many + "</r>", true},
        {"<r a=\"" + many + "\" b='" + many + "'>x</r>", true},
        {attrs + "/>", false},
        {"<r " + std::string(300, 'a') + ">", true},  // one long attribute name
    };
    for (const auto& [xml, within] : cases) EXPECT_EQ(WithinMarkupLimits(xml), within) << xml.substr(0, 60);
}
