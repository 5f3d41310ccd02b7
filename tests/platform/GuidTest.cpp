/*
 * Checks the text form of class ids in both directions and their comparison. Formatting always
 * gives braces and upper case, while parsing also takes lower case but no other departure from the
 * braced layout.
 */
#include <gtest/gtest.h>

#include "QETm2vFile3/Im2vFile3.h"

namespace {

// Formats an id and releases the returned buffer, which belongs to the caller and comes from the
// task allocator.
std::u16string Text(REFCLSID id) {
    LPOLESTR s = nullptr;
    EXPECT_EQ(StringFromCLSID(id, &s), S_OK);
    std::u16string out = s ? std::u16string(s) : std::u16string();
    CoTaskMemFree(s);
    return out;
}

TEST(Guid, TextFormIsBracedUpperCase) {
    EXPECT_EQ(Text(CLSID_Cm2vFile3), u"{EEECE72A-5034-4128-8F00-B7A536AB03AF}");
    EXPECT_EQ(Text(DIID__Im2vFile3Events), u"{29F91FA9-0881-4724-88FB-E0C4B1F1A27D}");
    EXPECT_EQ(Text(GUID_NULL), u"{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, ParsesItsOwnTextAndLowerCase) {
    for (const GUID& id : {CLSID_Cm2vFile3, IID_Im2vFile3, IID_IQETVideoFileTemplate, LIBID_QETm2vFile3Lib}) {
        CLSID back{};
        ASSERT_EQ(CLSIDFromString(Text(id).c_str(), &back), S_OK);
        EXPECT_EQ(back, id);
    }
    CLSID back{};
    ASSERT_EQ(CLSIDFromString(u"{eeece72a-5034-4128-8f00-b7a536ab03af}", &back), S_OK);
    EXPECT_EQ(back, CLSID_Cm2vFile3);
}

TEST(Guid, RejectsMalformedText) {
    // Each entry breaks one rule: empty, no braces, no closing brace, trailing text, a missing
    // dash, a non-hex digit, one digit short. The last would pass if characters were cut to eight
    // bits, since U+0141 would become 'A'.
    const char16_t* bad[] = {
        u"",
        u"EEECE72A-5034-4128-8F00-B7A536AB03AF",
        u"{EEECE72A-5034-4128-8F00-B7A536AB03AF",
        u"{EEECE72A-5034-4128-8F00-B7A536AB03AF}x",
        u"{EEECE72A-5034-4128-8F00B7A536AB03AF}",
        u"{EEECE72G-5034-4128-8F00-B7A536AB03AF}",
        u"{EEECE72A-5034-4128-8F00-B7A536AB03A}",
        u"{EEECE72\u0141-5034-4128-8F00-B7A536AB03AF}",  // low byte 'A'
    };
    for (const char16_t* s : bad) {
        // Filled with a valid id beforehand, to show that a failed parse leaves the output
        // untouched.
        CLSID out = CLSID_Cm2vFile3;
        EXPECT_EQ(CLSIDFromString(s, &out), CO_E_CLASSSTRING) << std::string(s, s + std::u16string(s).size());
        EXPECT_EQ(out, CLSID_Cm2vFile3);
    }
}

TEST(Guid, ComparesEveryField) {
    GUID a = CLSID_Cm2vFile3;
    EXPECT_TRUE(IsEqualCLSID(a, CLSID_Cm2vFile3));
    // Flips one bit in the very last byte, which a comparison that stops early would miss.
    a.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualCLSID(a, CLSID_Cm2vFile3));
    EXPECT_NE(IID_Im2vFile3, IID_IQETVideoFileTemplate);
}

}  // namespace
