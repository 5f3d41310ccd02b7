// IDispatch on the reader: names to ids, argument order and binding, coercion,
// by-reference results, and the automation error results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reader/DispatchTestSupport.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using dispatch_test::Call;
using dispatch_test::Invoke;
using dispatch_test::Var;
using reader_test::NewReader;

// Most value tests go through this id: it can be put and read back as a LONG, so a put followed by
// a get shows what the conversion stored.
constexpr DISPID kSeekMode = 300015;
constexpr DISPID kVideoDuration = 300029;
constexpr DISPID kIsM2vFile = 307000;

TEST(DispatchNames, MapEveryNameWithoutRegardToCase) {
    ComPtr<Im2vFile3> r = NewReader();
    struct Case {
        std::u16string name;
        DISPID id;
    } cases[] = {{u"Status", 300001},
                 {u"OPENFILE", 300002},
                 {u"seekmode", 300015},
                 {u"VideoDuration", 300029},
                 {u"is_M2VFILE", 307000},
                 {u"ExtraDataEnabled", 300051},
                 {u"videoFrameTrasformFilter", 300044}};
    // The loop variable is not const because LPOLESTR points to writable characters, which data()
    // gives only on a non-const string.
    for (Case& c : cases) {
        LPOLESTR names[] = {c.name.data()};
        // None of the expected ids is 0, so an output left unwritten fails the comparison below.
        DISPID id = 0;
        EXPECT_EQ(r->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, c.id);
    }
}

TEST(DispatchNames, UnknownNamesAndParameterNames) {
    ComPtr<Im2vFile3> r = NewReader();
    std::u16string member = u"Is_m2vFile", result = u"RESULT", file = u"fileName", bogus = u"Bogus";
    // The member name comes first and the names after it are looked up among that member's
    // parameters. One unknown name fails the whole call, yet each slot is still filled: 307000 for
    // the member, 1 for RESULT, 0 for fileName and DISPID_UNKNOWN for Bogus.
    LPOLESTR names[] = {member.data(), result.data(), file.data(), bogus.data()};
    DISPID ids[4] = {0, 0, 0, 0};
    EXPECT_EQ(r->GetIDsOfNames(IID_NULL, names, 4, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], kIsM2vFile);
    EXPECT_EQ(ids[1], 1);  // parameters are numbered by position
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);

    std::u16string missing = u"NoSuchMember";
    LPOLESTR one[] = {missing.data()};
    DISPID id = 0;
    EXPECT_EQ(r->GetIDsOfNames(IID_NULL, one, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // The name is unknown as well, so this result shows that the interface id is judged before any
    // name is looked up. The argument is reserved and has to be IID_NULL.
    EXPECT_EQ(r->GetIDsOfNames(IID_IDispatch, one, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST(DispatchInvoke, ArgumentsComeInReverseOrder) {
    ComPtr<Im2vFile3> r = NewReader();
    const std::string stream = qet_test::TestStream("mpeg2_pal_open");
    Var name = Var::Path(stream);
    // Starts as VARIANT_FALSE, so finding VARIANT_TRUE later proves that the call wrote through
    // the reference.
    VARIANT_BOOL answer = 0;
    Var result = Var::Ref(VT_BOOL, &answer);
    // The helper reverses: rgvarg[0] is Result, rgvarg[1] the file name.
    Call c = Invoke(r.get(), kIsM2vFile, DISPATCH_METHOD, {&name, &result});
    EXPECT_EQ(c.hr, S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);
    EXPECT_EQ(c.result.v.vt, VT_EMPTY);  // the result went to the by-reference argument

    // Given in declaration order instead, the string lands on the boolean out parameter.
    VARIANT wrongOrder[2] = {name.v, result.v};
    // The array holds plain copies of the two structures. name and result remain the owners, so
    // the array must not be cleared or the string would be freed twice.
    DISPPARAMS dp{wrongOrder, nullptr, 2, 0};
    UINT argErr = 99;
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(r->Invoke(kIsM2vFile, IID_NULL, 0, DISPATCH_METHOD, &dp, &out, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    // The reported index counts in rgvarg, not in declaration order: slot 0 is where Result
    // belongs, and here it holds the string. The starting value 99 shows that the index was really
    // written.
    EXPECT_EQ(argErr, 0u);
}

TEST(DispatchInvoke, NamedArgumentsBindByPosition) {
    ComPtr<Im2vFile3> r = NewReader();
    Var name = Var::Path(qet_test::TestStream("mpeg2_pal_open"));
    VARIANT_BOOL answer = 0;
    Var result = Var::Ref(VT_BOOL, &answer);
    // Named arguments need no reversal, because the id at index i of the named list says which
    // parameter the value at index i is for.
    VARIANT args[2] = {name.v, result.v};  // fileName then Result, both named
    // These are the parameter positions that GetIDsOfNames returns for fileName and Result.
    DISPID named[2] = {0, 1};
    DISPPARAMS dp{args, named, 2, 2};
    EXPECT_EQ(r->Invoke(kIsM2vFile, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);

    // The member has parameters 0 and 1, so 5 matches none. The error index below is 1, the place
    // of that entry in the array, not the id 5.
    DISPID badNamed[2] = {0, 5};
    DISPPARAMS bad{args, badNamed, 2, 2};
    UINT argErr = 99;
    EXPECT_EQ(r->Invoke(kIsM2vFile, IID_NULL, 0, DISPATCH_METHOD, &bad, nullptr, nullptr, &argErr),
              DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(argErr, 1u);
}

TEST(DispatchInvoke, PutNeedsTheNamedPropertyPutArgument) {
    ComPtr<Im2vFile3> r = NewReader();
    Var seven = Var::I4(7);
    // The value is a valid one but is passed by position, with no DISPID_PROPERTYPUT label, and
    // that alone makes the put fail.
    DISPPARAMS unnamed{&seven.v, nullptr, 1, 0};
    EXPECT_EQ(r->Invoke(kSeekMode, IID_NULL, 0, DISPATCH_PROPERTYPUT, &unnamed, nullptr, nullptr, nullptr),
              DISP_E_PARAMNOTFOUND);
    // Reading 0 and not 7 shows that the refused put stored nothing.
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYGET).result.v.lVal, 0);
    // The Invoke helper adds the DISPID_PROPERTYPUT label itself whenever a put flag is set, so
    // the same value now goes through.
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYPUT, {&seven}).hr, S_OK);
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYPUTREF, {&seven}).hr, S_OK);
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYGET).result.v.lVal, 7);
}

TEST(DispatchInvoke, InArgumentsAreCoercedAsAutomationDoes) {
    // Each row is one value put into a LONG property. 2.5 gives 2 and 3.5 gives 4 because halves
    // go to the even neighbour, true gives -1 because that is VARIANT_TRUE, &H10 is hexadecimal
    // 16, and 3e9 overflows because a LONG ends at 2147483647.
    struct Case {
        const char* what;
        // Var cannot be copied, so a row keeps a captureless lambda, which converts to this
        // pointer and builds the value when the row runs.
        Var (*make)();
        HRESULT hr;
        // Used only by rows that succeed; the refused rows are compared with the starting value 99
        // instead.
        LONG readBack;
    } cases[] = {
        {"VT_I2", [] { return Var::I2(-12); }, S_OK, -12},
        {"VT_R8 rounds half to even (2.5)", [] { return Var::R8(2.5); }, S_OK, 2},
        {"VT_R8 rounds half to even (3.5)", [] { return Var::R8(3.5); }, S_OK, 4},
        {"VT_R8 -0.5", [] { return Var::R8(-0.5); }, S_OK, 0},
        {"VT_BOOL true", [] { return Var::Bool(true); }, S_OK, -1},
        {"numeric string", [] { return Var::Str(u" 42 "); }, S_OK, 42},
        {"string with fraction", [] { return Var::Str(u"6.5"); }, S_OK, 6},
        {"hex string", [] { return Var::Str(u"&H10"); }, S_OK, 16},
        {"text", [] { return Var::Str(u"seven"); }, DISP_E_TYPEMISMATCH, 0},
        {"empty string", [] { return Var::Str(u""); }, DISP_E_TYPEMISMATCH, 0},
        {"too large", [] { return Var::R8(3e9); }, DISP_E_OVERFLOW, 0},
        {"object", [] { return Var::Unknown(nullptr); }, DISP_E_TYPEMISMATCH, 0},
        {"VT_EMPTY", [] { return Var(); }, S_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<Im2vFile3> r = NewReader();
        // No row reads back 99, so a put that reports success without storing is caught, and a
        // refused put can be seen to leave the old value in place.
        Var start = Var::I4(99);
        ASSERT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYPUT, {&start}).hr, S_OK);
        Var v = c.make();
        Call put = Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYPUT, {&v});
        EXPECT_EQ(put.hr, c.hr);
        // The value is the call's one argument, so a refusal has to point at index 0.
        if (FAILED(c.hr)) {
            EXPECT_EQ(put.argErr, 0u);
        }
        const LONG expected = SUCCEEDED(c.hr) ? c.readBack : 99;  // a refused value changes nothing
        EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYGET).result.v.lVal, expected);
    }
}

TEST(DispatchInvoke, ByReferenceInArgumentsAreRead) {
    ComPtr<Im2vFile3> r = NewReader();
    LONG value = 5;
    Var ref = Var::Ref(VT_I4, &value);
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYPUT, {&ref}).hr, S_OK);
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYGET).result.v.lVal, 5);
    // Two steps are needed here: the reference is followed to the inner VARIANT, then its double
    // 11.0 is converted to the LONG 11. inner has to outlive the call, since the reference only
    // borrows it.
    Var inner = Var::R8(11.0);
    Var variantRef = Var::Ref(VT_VARIANT, &inner.v);
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYPUT, {&variantRef}).hr, S_OK);
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYGET).result.v.lVal, 11);
}

TEST(DispatchInvoke, ResultsGoToTheResultOrToAByReferenceArgument) {
    ComPtr<Im2vFile3> r = NewReader();
    Var mode = Var::I4(3);
    ASSERT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYPUT, {&mode}).hr, S_OK);

    // Automation clients that cannot tell a call from a property read send both flags. The
    // property must accept the pair, although DISPATCH_METHOD alone is refused for a property in
    // WrongMembersKindsAndCounts.
    Call plain = Invoke(r.get(), kSeekMode, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    EXPECT_EQ(plain.hr, S_OK);
    EXPECT_EQ(plain.result.v.vt, VT_I4);
    EXPECT_EQ(plain.result.v.lVal, 3);

    LONG typed = 0;
    // A get may carry one extra argument, a reference for its result. That is why one argument is
    // accepted here while two give DISP_E_BADPARAMCOUNT.
    Var typedRef = Var::Ref(VT_I4, &typed);
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYGET, {&typedRef}).hr, S_OK);
    EXPECT_EQ(typed, 3);

    // Writing through a VARIANT reference replaces the type as well as the value, so the string
    // held here has to be freed by the callee first. Afterwards holder owns just a number.
    Var holder = Var::Str(u"old content is freed");
    Var variantRef = Var::Ref(VT_VARIANT, &holder.v);
    EXPECT_EQ(Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYGET, {&variantRef}).hr, S_OK);
    EXPECT_EQ(holder.v.vt, VT_I4);
    EXPECT_EQ(holder.v.lVal, 3);

    DOUBLE wrong = 0;
    // A result reference must have the exact type. A double is converted when it comes in as a
    // value, but the LONG result is not converted to fit a double on the way out.
    Var wrongRef = Var::Ref(VT_R8, &wrong);
    Call mismatch = Invoke(r.get(), kSeekMode, DISPATCH_PROPERTYGET, {&wrongRef});
    EXPECT_EQ(mismatch.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(mismatch.argErr, 0u);

    // A success code other than S_OK reaches the caller with the value.
    Call data = Invoke(r.get(), 300031, DISPATCH_PROPERTYGET);
    EXPECT_EQ(data.hr, S_FALSE);
    EXPECT_EQ(data.result.v.vt, VT_R8);
}

TEST(DispatchInvoke, WrongMembersKindsAndCounts) {
    ComPtr<Im2vFile3> r = NewReader();
    Var one = Var::I4(1), two = Var::I4(2), text = Var::Str(u"x");
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        // Borrowed pointers: the Vars declared above have to outlive the table.
        std::vector<const Var*> args;
        HRESULT hr;
    } cases[] = {
        {"unknown id", 123, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
        {"gap in the numbering", 300047, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
        {"put of a read-only property", kVideoDuration, DISPATCH_PROPERTYPUT, {&one}, DISP_E_MEMBERNOTFOUND},
        {"a property called as a method", kVideoDuration, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
        {"a method read as a property", 300004, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND},
        {"OpenFile without its name", 300002, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
        {"OpenFile with two names", 300002, DISPATCH_METHOD, {&text, &text}, DISP_E_BADPARAMCOUNT},
        {"CloseFile with an argument", 300004, DISPATCH_METHOD, {&one}, DISP_E_BADPARAMCOUNT},
        {"a get with too many", kSeekMode, DISPATCH_PROPERTYGET, {&one, &two}, DISP_E_BADPARAMCOUNT},
    };
    // One reader serves all rows, since each call is refused before it could change anything the
    // next row depends on. The error separates a wrong id or kind, DISP_E_MEMBERNOTFOUND, from a
    // wrong number of arguments, DISP_E_BADPARAMCOUNT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Invoke(r.get(), c.id, c.flags, c.args).hr, c.hr);
    }
    // A missing marker still counts as an argument, so the count is right and the refusal is about
    // the required parameter instead.
    Var missing = Var::Missing();
    EXPECT_EQ(Invoke(r.get(), 300002, DISPATCH_METHOD, {&missing}).hr, DISP_E_PARAMNOTOPTIONAL);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Called directly because the Invoke helper passes IID_NULL in every call.
    EXPECT_EQ(r->Invoke(300001, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST(DispatchInvoke, FailureGivesTheErrorObjectInTheExceptionRecord) {
    ComPtr<Im2vFile3> r = NewReader();
    // An error object left on this thread by earlier work would otherwise blur the presence checks
    // below.
    reader_test::ClearError();
    Var name = Var::Path("/nonexistent/dir/missing.m2v");
    Call c = Invoke(r.get(), 300002, DISPATCH_METHOD, {&name});
    EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
    // The call itself returns the general DISP_E_EXCEPTION; the member's own failure code is found
    // here in the record.
    EXPECT_EQ(c.excep.scode, static_cast<HRESULT>(0x80040303u));
    EXPECT_EQ(c.Description(), u"File access error.");
    // Taken over into the record, as automation does.
    EXPECT_FALSE(reader_test::TakeError().present);

    // Without a record the member's failure comes back itself, the error object staying with the thread.
    Call bare = Invoke(r.get(), 300002, DISPATCH_METHOD, {&name}, false);
    EXPECT_EQ(bare.hr, static_cast<HRESULT>(0x80040303u));
    reader_test::TakenError e = reader_test::TakeError();
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.description, u"File access error.");
}

TEST(DispatchInvoke, ObjectResultsAreHandedOverOrReleased) {
    // ReadAudio's null object and a left-out result with no pVarResult must not leak or crash.
    ComPtr<Im2vFile3> r = NewReader();
    Var seconds = Var::R8(1.0);
    VARIANT arg = seconds.v;
    DISPPARAMS dp{&arg, nullptr, 1, 0};
    // Called directly because the helper supplies a place for the result in every call, and this
    // case needs none at all.
    EXPECT_EQ(r->Invoke(300008, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), S_OK);
}

}  // namespace
