// VariantChangeType: the coercions that dispatch applies to in arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "QETm2vFile3/ComPtr.h"
#include "tests/reader/DispatchTestSupport.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using dispatch_test::Var;

// source is a plain function pointer, which lambdas without captures convert to, so each case
// builds its own fresh variant. value is not looked at when hr is a failure.
struct NumberCase {
    const char* what;
    Var (*source)();
    VARTYPE target;
    HRESULT hr;
    double value;  // read from the target type
};

double Read(const VARIANT& v) {
    switch (v.vt) {
        case VT_I1:
            return v.cVal;
        case VT_I2:
            return v.iVal;
        case VT_I4:
            return v.lVal;
        case VT_I8:
            return static_cast<double>(v.llVal);
        case VT_UI1:
            return v.bVal;
        case VT_UI2:
            return v.uiVal;
        case VT_UI4:
            return v.ulVal;
        case VT_R4:
            return v.fltVal;
        case VT_R8:
            return v.dblVal;
        case VT_BOOL:
            return v.boolVal;
        default:
            // NaN equals nothing, itself included, so a type missing from the switch fails the
            // comparison instead of passing as some number.
            return NAN;
    }
}

TEST(DispatchCoerce, Numbers) {
    // Halves round to the even neighbour: 0.5 gives 0, 1.5 gives 2 and -2.5 gives -2. VARIANT_TRUE
    // is -1, all sixteen bits set, which is why true reads as 65535 once it becomes a VT_UI2.
    // Numbers that do not fit report overflow, whereas text that is not a number reports a type
    // mismatch.
    const NumberCase cases[] = {
        {"I4 to R8", [] { return Var::I4(-7); }, VT_R8, S_OK, -7},
        {"R8 to I4 half even down", [] { return Var::R8(0.5); }, VT_I4, S_OK, 0},
        {"R8 to I4 half even up", [] { return Var::R8(1.5); }, VT_I4, S_OK, 2},
        {"R8 to I4 negative", [] { return Var::R8(-2.5); }, VT_I4, S_OK, -2},
        {"R8 to I2 overflow", [] { return Var::R8(40000.0); }, VT_I2, DISP_E_OVERFLOW, 0},
        {"I4 to UI1 negative", [] { return Var::I4(-1); }, VT_UI1, DISP_E_OVERFLOW, 0},
        {"I4 to UI1", [] { return Var::I4(255); }, VT_UI1, S_OK, 255},
        {"BOOL to I4", [] { return Var::Bool(true); }, VT_I4, S_OK, -1},
        {"BOOL to UI2", [] { return Var::Bool(true); }, VT_UI2, S_OK, 65535},
        {"I4 to BOOL", [] { return Var::I4(5); }, VT_BOOL, S_OK, -1},
        {"R8 zero to BOOL", [] { return Var::R8(0.0); }, VT_BOOL, S_OK, 0},
        {"string to R8", [] { return Var::Str(u"-1.25e2"); }, VT_R8, S_OK, -125},
        {"string to I4 with spaces", [] { return Var::Str(u"\t 17 "); }, VT_I4, S_OK, 17},
        {"octal string", [] { return Var::Str(u"&O17"); }, VT_I4, S_OK, 15},
        {"hex string wraps to 32 bits", [] { return Var::Str(u"&HFFFFFFFF"); }, VT_I4, S_OK, -1},
        {"string True to BOOL", [] { return Var::Str(u"true"); }, VT_BOOL, S_OK, -1},
        {"string False to BOOL", [] { return Var::Str(u"FALSE"); }, VT_BOOL, S_OK, 0},
        {"numeric string to BOOL", [] { return Var::Str(u"0"); }, VT_BOOL, S_OK, 0},
        {"word to I4", [] { return Var::Str(u"12abc"); }, VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"lone sign", [] { return Var::Str(u"-"); }, VT_R8, DISP_E_TYPEMISMATCH, 0},
        {"empty to I4", [] { return Var(); }, VT_I4, S_OK, 0},
        {"R8 to R4 overflow", [] { return Var::R8(1e300); }, VT_R4, DISP_E_OVERFLOW, 0},
        {"I8 limit",
         [] {
             // INT64_MIN is -2^63, a power of two, so the comparison through double is exact; most
             // values near the limits of 64 bits would be rounded.
             Var v;
             v.v.vt = VT_I8;
             v.v.llVal = INT64_MIN;
             return v;
         },
         VT_I8, S_OK, static_cast<double>(INT64_MIN)},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.what);
        Var src = c.source();
        // Starts as VT_EMPTY, which is what lets the failure branch tell that the call left it
        // alone.
        Var dst;
        EXPECT_EQ(VariantChangeType(&dst.v, &src.v, 0, c.target), c.hr);
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(dst.v.vt, c.target);
            EXPECT_EQ(Read(dst.v), c.value);
        } else {
            EXPECT_EQ(dst.v.vt, VT_EMPTY);  // untouched on failure
        }
    }
}

// VT_NULL is not VT_EMPTY: empty converts to 0 and to an empty string in the tables of this suite,
// while null is refused for both targets.
TEST(DispatchCoerce, NullConvertsToNothing) {
    Var src;
    src.v.vt = VT_NULL;
    Var dst;
    EXPECT_EQ(VariantChangeType(&dst.v, &src.v, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&dst.v, &src.v, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
}

TEST(DispatchCoerce, ToStrings) {
    struct Case {
        const char* what;
        Var (*source)();
        // Passed on to VariantChangeType. VARIANT_ALPHABOOL is what turns true into a word; with 0
        // the same variant gives its number, -1.
        USHORT flags;
        std::u16string text;
    } cases[] = {
        {"I4", [] { return Var::I4(-42); }, 0, u"-42"},
        {"R8", [] { return Var::R8(0.1); }, 0, u"0.1"},
        {"R8 large", [] { return Var::R8(1e20); }, 0, u"1E+20"},
        {"R8 integral", [] { return Var::R8(2500.0); }, 0, u"2500"},
        {"BOOL as number", [] { return Var::Bool(true); }, 0, u"-1"},
        {"BOOL as word", [] { return Var::Bool(true); }, VARIANT_ALPHABOOL, u"True"},
        {"BSTR copy", [] { return Var::Str(u"a\u00e9b"); }, 0, u"a\u00e9b"},
        {"EMPTY", [] { return Var(); }, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Var src = c.source();
        Var dst;
        ASSERT_EQ(VariantChangeType(&dst.v, &src.v, c.flags, VT_BSTR), S_OK);
        ASSERT_EQ(dst.v.vt, VT_BSTR);
        // SysStringLen gives 0 for a null BSTR, so without this check the EMPTY case would pass
        // even if no string had been allocated.
        ASSERT_NE(dst.v.bstrVal, nullptr);
        EXPECT_EQ(std::u16string(dst.v.bstrVal, SysStringLen(dst.v.bstrVal)), c.text);
        if (src.v.vt == VT_BSTR) {
            // Each variant owns its BSTR, so a shared pointer would be freed twice when both are
            // cleared.
            EXPECT_NE(dst.v.bstrVal, src.v.bstrVal);  // a copy of its own
        }
    }
}

TEST(DispatchCoerce, InPlaceAndByReference) {
    Var v = Var::Str(u"123");
    // Source and destination are the same variant, so the number has to be worked out before the
    // old string is released and the field overwritten.
    ASSERT_EQ(VariantChangeType(&v.v, &v.v, 0, VT_I4), S_OK);  // the string is freed
    EXPECT_EQ(v.v.vt, VT_I4);
    EXPECT_EQ(v.v.lVal, 123);

    SHORT target = 9;
    // The variant holds the address of target, not its value; the conversion must follow the
    // pointer to arrive at 9.
    Var ref = Var::Ref(VT_I2, &target);
    Var out;
    ASSERT_EQ(VariantChangeType(&out.v, &ref.v, 0, VT_R8), S_OK);
    EXPECT_EQ(out.v.dblVal, 9.0);

    // A reference to nothing is an invalid argument, not a mismatch of types. The call after it
    // uses a good source, so its error comes from the target: a conversion cannot produce a
    // by-reference variant.
    Var nullRef = Var::Ref(VT_I4, nullptr);
    EXPECT_EQ(VariantChangeType(&out.v, &nullRef.v, 0, VT_R8), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&out.v, &ref.v, 0, static_cast<VARTYPE>(VT_BYREF | VT_I4)), DISP_E_BADVARTYPE);
}

TEST(DispatchCoerce, ObjectsKeepTheirReferenceCounts) {
    reader_test::CountedUnknown object;
    {
        Var src = Var::Unknown(&object);
        // One reference belongs to the object from the start and src took the second; dst adds a
        // third below.
        ASSERT_EQ(object.References(), 2u);
        Var dst;
        ASSERT_EQ(VariantChangeType(&dst.v, &src.v, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(dst.v.punkVal, &object);
        EXPECT_EQ(object.References(), 3u);
        // Not an IDispatch: no conversion, no reference taken.
        EXPECT_EQ(VariantChangeType(&dst.v, &src.v, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(VariantChangeType(&dst.v, &src.v, 0, VT_I4), DISP_E_TYPEMISMATCH);
        // dst still holds the reference from the first conversion. A count of 2 would mean that a
        // failed call had cleared it, and 4 that one had leaked.
        EXPECT_EQ(object.References(), 3u);
    }
    // Both variants are gone and have released theirs. The object lives on the stack, so a
    // reference still counted here would outlast it.
    EXPECT_EQ(object.References(), 1u);
}

}  // namespace
