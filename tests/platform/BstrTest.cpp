/*
 * Pins down the memory layout and edge cases of the BSTR allocator: a byte count in front of the
 * text, a NUL behind it, and lengths that do not come from searching for that NUL. The last test
 * ties the task allocator to the C heap. Each test frees the block it was given.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "QETm2vFile3/ComBase.h"

namespace {

TEST(Bstr, CarriesItsByteLengthBeforeTheTextAndANulAfter) {
    BSTR b = SysAllocString(u"m2v");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    std::uint32_t prefix;
    // The pointer addresses the first character, so the count lies four bytes before it. Three
    // UTF-16 units give 6; the closing NUL is not counted.
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(b[3], u'\0');
    EXPECT_EQ(std::u16string(b), u"m2v");
    SysFreeString(b);
}

TEST(Bstr, KeepsEmbeddedNulsAndCountsThem) {
    const char16_t text[] = {u'a', u'\0', u'b'};
    BSTR b = SysAllocStringLen(text, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(std::u16string(b, 3), std::u16string(text, 3));
    SysFreeString(b);
}

TEST(Bstr, NullInputs) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);  // must be harmless
    BSTR zeros = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(SysStringLen(zeros), 4u);
    // The bound is inclusive because index 4 is the terminator behind the four zeroed characters.
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(zeros[i], 0);
    SysFreeString(zeros);
}

TEST(Bstr, EmptyStringIsNotNull) {
    BSTR b = SysAllocString(u"");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 0u);
    EXPECT_EQ(b[0], 0);
    SysFreeString(b);
}

TEST(Bstr, LengthBeyondThePrefixFailsInsteadOfWrapping) {
    // 0x80000000 characters take 2^32 bytes, one more than a 32-bit count can hold; wrapped, the
    // count would be 0.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(TaskMemory, IsMallocCompatible) {
    void* p = CoTaskMemAlloc(64);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 64);
    p = std::realloc(p, 128);  // a malloc block
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[63], 0xAB);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
}

}  // namespace
