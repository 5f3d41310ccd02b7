/*
 * Pins down how a media path becomes the names of its shared objects. The path is split into
 * directory, base name and extension; directory and extension go in as hashes, together with the
 * id, the element count and the user name, and the result loses its Local prefix and is fitted to
 * a file name. Processes find each other through these names alone, so a change to any step would
 * make builds with different rules miss each other's sections. That is why exact strings are
 * compared.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/UserScope.h"
#include "storage/ShareMemNames.h"

namespace QETStorage {
namespace {

// The hashes of the directory and of the extension come back as 0060d4 and 0006f7 in the names
// below. Empty text gives 0, so a file without an extension shows 000000 there.
TEST(NameHash, MatchesTheDocumentedValues) {
    EXPECT_EQ(NameHash(u"abc"), 0x24Au);
    EXPECT_EQ(NameHash(u""), 0u);
    // The parts of C:\video\clip.m2v as the Windows path splitting gives them.
    EXPECT_EQ(NameHash(u"\\video\\"), 0x60d4u);
    EXPECT_EQ(NameHash(u".m2v"), 0x6f7u);
}

TEST(NameHash, WrapsAndUsesWholeCodeUnits) {
    // x is 16 bits: code units above 0xFF are not cut to bytes.
    EXPECT_EQ(NameHash(u"\u0141"), 0x141u);
    // h wraps modulo 2^32 (value worked out independently).
    EXPECT_EQ(NameHash(std::u16string(64, u'\uFFFF')), 0xc9a6aaa0u);
}

// Hashes and count are hex, padded to six digits: 6216 is 0x1848 and becomes 001848. The user name
// follows the last hash without a separator.
TEST(ShareMemNames, FormatsTheDocumentedExample) {
    EXPECT_EQ(FormatShareMemName(u"qet_storage", 3, u"clip", 0x60d4, 6216, 0x6f7, u"alice"),
              u"Local\\qet_storage3_clip_0060d4_001848_0006f7alice");
    EXPECT_EQ(FormatShareMemName(u"qet_mutex", 3, u"clip", 0x60d4, 6216, 0x6f7, u"alice"),
              u"Local\\qet_mutex3_clip_0060d4_001848_0006f7alice");
    // More than six digits are kept, not cut.
    EXPECT_EQ(FormatShareMemName(u"qet_storage", 5, u"b", 0x12345678, 0x123456789ll, 0, u"u"),
              u"Local\\qet_storage5_b_12345678_123456789_000000u");
}

// Same folder and file as in the example above, but written with forward slashes, so the directory
// hash is 001f4e. The four names share everything after the prefix.
TEST(ShareMemNames, LinuxPathGivesItsOwnHashes) {
    const ShareMemNames names = MakeShareMemNames(u"/video/clip.m2v", 6216, 3, u"alice");
    EXPECT_EQ(names.sectionName, u"Local\\qet_storage3_clip_001f4e_001848_0006f7alice");
    EXPECT_EQ(names.mutexName, u"Local\\qet_mutex3_clip_001f4e_001848_0006f7alice");
    EXPECT_EQ(names.builderName, u"Local\\qet_builder3_clip_001f4e_001848_0006f7alice");
    EXPECT_EQ(names.openersName, u"Local\\qet_openers3_clip_001f4e_001848_0006f7alice");
}

// With a variant the same file gets a separate set of objects. Passing an empty one must equal
// leaving it out, or callers of the two forms would not meet.
TEST(ShareMemNames, VariantPrecedesTheBaseNameAndEmptyKeepsThePlainNames) {
    const ShareMemNames honour = MakeShareMemNames(u"/video/clip.m2v", 6216, 3, u"alice", u"honour");
    EXPECT_EQ(honour.sectionName, u"Local\\qet_storage3_honour_clip_001f4e_001848_0006f7alice");
    EXPECT_EQ(honour.mutexName, u"Local\\qet_mutex3_honour_clip_001f4e_001848_0006f7alice");
    EXPECT_EQ(honour.openersName, u"Local\\qet_openers3_honour_clip_001f4e_001848_0006f7alice");
    const ShareMemNames plain = MakeShareMemNames(u"/video/clip.m2v", 6216, 3, u"alice", u"");
    EXPECT_EQ(plain.sectionName, u"Local\\qet_storage3_clip_001f4e_001848_0006f7alice");
}

struct SplitCase {
    const char16_t* path;
    const char16_t* directory;
    const char16_t* base;
    const char16_t* extension;
};

// The directory runs through the last slash, the extension starts at the last dot after it, and
// the base name is the rest; joined again, the parts give the path. A dot in a directory does not
// count, and .hidden is all extension with an empty base name.
TEST(SplitMediaPath, CutsLikeThePathSplitting) {
    const SplitCase cases[] = {
        {u"/video/clip.m2v", u"/video/", u"clip", u".m2v"},
        {u"/a.b/clip", u"/a.b/", u"clip", u""},
        {u"/x/archive.tar.gz", u"/x/", u"archive.tar", u".gz"},
        {u"/x/.hidden", u"/x/", u"", u".hidden"},
        {u"clip.m2v", u"", u"clip", u".m2v"},
        {u"/dir/", u"/dir/", u"", u""},
        {u"//double//sep/f.", u"//double//sep/", u"f", u"."},
        {u"C:\\video\\clip.m2v", u"", u"C:\\video\\clip", u".m2v"},  // "\" is no separator here
        {u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        const SplitPath parts = SplitMediaPath(c.path);
        // Narrowing each UTF-16 unit to a char is enough for the trace, since the directories in
        // the table are ASCII.
        SCOPED_TRACE(std::string(parts.directory.begin(), parts.directory.end()));
        EXPECT_TRUE(parts.drive.empty());
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.baseName, c.base);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

TEST(ShareMemNames, CaseAndCountAndIdMakeDifferentNames) {
    std::set<std::u16string> names;
    for (const char16_t* path : {u"/v/clip.m2v", u"/V/clip.m2v", u"/v/Clip.m2v", u"/v/clip.M2V"})
        names.insert(MakeShareMemNames(path, 10, 1, u"u").sectionName);
    names.insert(MakeShareMemNames(u"/v/clip.m2v", 11, 1, u"u").sectionName);
    names.insert(MakeShareMemNames(u"/v/clip.m2v", 10, 5, u"u").sectionName);
    names.insert(MakeShareMemNames(u"/v/clip.m2v", 10, 1, u"w").sectionName);
    // Four spellings of the path that differ in case, plus one change each of count, id and user.
    // A part left out of the name would merge two entries and give fewer than 7.
    EXPECT_EQ(names.size(), 7u);
}

TEST(ShareMemNames, UserNameComesFromThePasswordDatabase) {
    ::setenv("USER", "not-the-user", 1);
    ::setenv("LOGNAME", "not-the-user", 1);
    // Both variables now hold a wrong name, so a lookup through the environment would return it.
    // They stay set for the rest of the process.
    const std::string name = QETPlatform::CurrentUserName();
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "not-the-user");
    if (::geteuid() == 0) {
        EXPECT_EQ(name, "root");
    }
}

TEST(ScopedObjectName, DropsTheLocalPrefixOnly) {
    EXPECT_EQ(ScopedObjectName(u"Local\\qet_storage3_a_000000_000001_000000root"),
              "qet_storage3_a_000000_000001_000000root");
    // A name without the Local prefix gives an empty result instead of being passed on.
    EXPECT_EQ(ScopedObjectName(u"Global\\x"), "");
    EXPECT_EQ(ScopedObjectName(u"Local\\caf\u00e9"), "caf\xc3\xa9");
}

// Checks the structure: the lead byte fixes the length, and each further byte must have the form
// 10xxxxxx. It shows whether a name was cut inside a character.
bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        // The top bits of the lead byte decide: 0xE2 >> 4 is 14, so three bytes. A continuation
        // byte in lead position matches nothing and gives 0.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length is tested against the end first, so the loop below does not read past the
        // string.
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

TEST(ObjectFileName, KeepsNamesThatFitAndHashesLongOnes) {
    // 255 bytes is the longest file name common Linux file systems take, so this one must pass
    // unchanged.
    const std::string fits(255, 'a');
    EXPECT_EQ(QETPlatform::UserScope::ObjectFileName(fits), fits);

    // Three-byte characters put a character boundary off the cut position.
    std::string head;
    for (int i = 0; i < 120; ++i) head += "\xe2\x82\xac";  // U+20AC
    const std::string a = head + "tail-one";
    // Both names have 368 bytes and differ just in the last few, beyond any cut at 255. Without a
    // hash of the whole name they would end up as the same object.
    const std::string b = head + "tail-two";
    const std::string na = QETPlatform::UserScope::ObjectFileName(a);
    const std::string nb = QETPlatform::UserScope::ObjectFileName(b);
    EXPECT_LE(na.size(), 255u);
    EXPECT_LE(nb.size(), 255u);
    EXPECT_TRUE(ValidUtf8(na)) << na;
    EXPECT_NE(na, nb);
    EXPECT_EQ(na, QETPlatform::UserScope::ObjectFileName(a));  // stable
    EXPECT_EQ(na.substr(0, 200), a.substr(0, 200));            // still readable

    EXPECT_EQ(QETPlatform::UserScope::ObjectFileName(""), "");
    EXPECT_EQ(QETPlatform::UserScope::ObjectFileName("a/b"), "");
    // The explicit length keeps the zero byte in the string; built from the literal alone it would
    // end after the a and be a valid name.
    EXPECT_EQ(QETPlatform::UserScope::ObjectFileName(std::string("a\0b", 3)), "");
    EXPECT_EQ(QETPlatform::UserScope::ObjectFileName(".."), "");
}

}  // namespace
}  // namespace QETStorage
