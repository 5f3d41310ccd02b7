// The one copy of a host's document that the reader keeps: its UTF-8 form.
#include <gtest/gtest.h>

#include <string>

#include "settings/DocumentText.h"

namespace {

using NM2VSettings::DocumentUtf8;

TEST(DocumentText, EveryCharacterInItsUtf8FormAndDamagedSurrogatesReplaced) {
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"", ""},
        {u"<MediaFileSettingsXML>0123456789</MediaFileSettingsXML>",
         "<MediaFileSettingsXML>0123456789</MediaFileSettingsXML>"},
        {u"caf\u00e9 \u20ac", "caf\xC3\xA9 \xE2\x82\xAC"},
        {u"\U0001F3AC.m2v", "\xF0\x9F\x8E\xAC.m2v"},
        {u"\uFEFF<r/>", "\xEF\xBB\xBF<r/>"},  // a byte order mark stays for the parser to skip
        {std::u16string(1, char16_t(0xD800)) + u"abcdefghij",
         "\xEF\xBF\xBD"
         "abcdefghij"},
        {u"abcdefghij" + std::u16string(1, char16_t(0xDC00)), "abcdefghij\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(DocumentUtf8(c.in), c.out);
}

}  // namespace
