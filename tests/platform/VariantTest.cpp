/*
 * Checks who owns what when a VARIANT is initialised, cleared or copied. The type tag decides:
 * strings and objects held directly are freed or released, while anything marked VT_BYREF belongs
 * to someone else. A stack object with a visible reference count makes the releases observable.
 */
#include <gtest/gtest.h>

#include "QETm2vFile3/ComInterfaces.h"
#include "QETm2vFile3/ComObject.h"

namespace {

// Counts references so tests can see what variants do with objects.
struct CountedUnknown final : StackComObject<IUnknown> {};

TEST(Variant, InitMakesEmpty) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = 5;
    // The variant may hold garbage before this call, so init only resets the tag; here the old tag
    // is a plain number and nothing needs freeing.
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(Variant, ClearReleasesWhatItOwns) {
    CountedUnknown unk;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = &unk;
    // The object starts with one reference of its own. This second one belongs to the variant, and
    // clearing must give back exactly that one.
    unk.AddRef();
    ASSERT_EQ(unk.References(), 2u);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(unk.References(), 1u);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"owned");  // leak-checked under the sanitizer build
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(Variant, ClearLeavesReferencedValuesAlone) {
    CountedUnknown unk;
    IUnknown* slot = &unk;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_UNKNOWN;
    // The variant points at the caller's pointer and no reference was added for it, so a release
    // here would be one too many.
    v.ppunkVal = &slot;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(unk.References(), 1u);
    SHORT cancel = -1;
    v.vt = VT_BYREF | VT_I2;
    v.piVal = &cancel;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(cancel, -1);
}

TEST(Variant, BadTypeIsRefused) {
    VARIANT v;
    VariantInit(&v);
    v.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    v.vt = VT_VARIANT;  // only valid by reference
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, CopyDuplicatesStringsAndAddsReferences) {
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    src.vt = VT_BSTR;
    src.bstrVal = SysAllocString(u"settings");
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_BSTR);
    // Two separate strings are required, because each variant frees its own when cleared.
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_EQ(std::u16string(dst.bstrVal), u"settings");
    VariantClear(&src);
    EXPECT_EQ(std::u16string(dst.bstrVal), u"settings");  // still valid after the source is gone

    CountedUnknown unk;
    src.vt = VT_UNKNOWN;
    // src borrows the object without AddRef and so must not be cleared afterwards. The copy adds
    // dst's reference, taking the count from 1 to 2, and clearing dst brings it back to 1.
    src.punkVal = &unk;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);  // also frees the string held by dst
    EXPECT_EQ(dst.punkVal, &unk);
    EXPECT_EQ(unk.References(), 2u);
    VariantClear(&dst);
    EXPECT_EQ(unk.References(), 1u);

    src.vt = VT_R8;
    src.dblVal = 0.1;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_R8);
    EXPECT_EQ(dst.dblVal, 0.1);
}

}  // namespace
