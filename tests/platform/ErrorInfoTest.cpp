/*
 * Exercises the COM error object and the per-thread slot that carries it from a failing call to
 * its caller. Install builds an object through ICreateErrorInfo and puts it in the slot;
 * GetErrorInfo takes it out again, and Take reads its strings. Since taking empties the slot, a
 * test has to install again before it can look a second time.
 */
#include <gtest/gtest.h>

#include <thread>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/Im2vFile3.h"

namespace {

// Calls one string getter through a pointer to member and frees the BSTR it returns. A null BSTR
// is turned into the text "<null>", so an unset field can be told from an empty one.
std::u16string Take(HRESULT (IErrorInfo::*get)(BSTR*), IErrorInfo* info) {
    BSTR b = nullptr;
    EXPECT_EQ((info->*get)(&b), S_OK);
    std::u16string out = b ? std::u16string(b, SysStringLen(b)) : u"<null>";
    SysFreeString(b);
    return out;
}

// The local pointers let go on return, so the object lives on through the slot's own reference. A
// failed ASSERT leaves only this helper, and the calling test carries on.
void Install(const char16_t* description) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetGUID(IID_Im2vFile3);
    create->SetDescription(const_cast<LPOLESTR>(description));
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create.As(IID_IErrorInfo, &info), S_OK);
    ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
}

TEST(ErrorInfo, OneObjectAnswersBothInterfaces) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create.As(IID_IErrorInfo, &info), S_OK);
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(create.As(IID_IUnknown, &a), S_OK);
    ASSERT_EQ(info.As(IID_IUnknown, &b), S_OK);
    // COM identity rule: asking for IUnknown through any interface of an object must give the same
    // pointer.
    EXPECT_EQ(a.get(), b.get());
    ComPtr<IUnknown> none;
    EXPECT_EQ(create.As(IID_ISupportErrorInfo, &none), E_NOINTERFACE);
    EXPECT_EQ(none.get(), nullptr);

    create->SetGUID(IID_Im2vFile3);
    create->SetSource(const_cast<LPOLESTR>(u"QETm2vFile3.m2vFile3.1"));
    create->SetDescription(const_cast<LPOLESTR>(u"File access error."));
    create->SetHelpFile(const_cast<LPOLESTR>(u"help.chm"));
    create->SetHelpContext(42);
    GUID g{};
    EXPECT_EQ(info->GetGUID(&g), S_OK);
    EXPECT_EQ(g, IID_Im2vFile3);
    EXPECT_EQ(Take(&IErrorInfo::GetSource, info.get()), u"QETm2vFile3.m2vFile3.1");
    EXPECT_EQ(Take(&IErrorInfo::GetDescription, info.get()), u"File access error.");
    EXPECT_EQ(Take(&IErrorInfo::GetHelpFile, info.get()), u"help.chm");
    DWORD ctx = 0;
    EXPECT_EQ(info->GetHelpContext(&ctx), S_OK);
    EXPECT_EQ(ctx, 42u);
}

TEST(ErrorInfo, UnsetFieldsComeBackNull) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(create.As(IID_IErrorInfo, &info), S_OK);
    EXPECT_EQ(Take(&IErrorInfo::GetSource, info.get()), u"<null>");
    // Starts from a real id, so the comparison below proves that the getter wrote GUID_NULL and
    // did not just leave the variable alone.
    GUID g = IID_Im2vFile3;
    info->GetGUID(&g);
    EXPECT_EQ(g, GUID_NULL);
}

TEST(ErrorInfo, TakingTheThreadObjectClearsIt) {
    Install(u"Memory error.");
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Take(&IErrorInfo::GetDescription, info), u"Memory error.");
    info->Release();
    // A junk non-null value that is never dereferenced; it shows that the call writes null even
    // when it has nothing to give.
    info = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    EXPECT_EQ(info, nullptr);
}

TEST(ErrorInfo, ANewObjectReplacesTheOldAndNullClears) {
    Install(u"first");
    Install(u"second");
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    EXPECT_EQ(Take(&IErrorInfo::GetDescription, info), u"second");
    info->Release();
    // The GetErrorInfo above has emptied the slot, so something must be in it again for the null
    // call to clear.
    Install(u"third");
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
}

TEST(ErrorInfo, IsPerThread) {
    Install(u"main thread");
    bool otherSawNothing = false;
    // The flag is a plain bool: join() completes the thread's write before the main thread reads
    // it.
    std::thread([&] {
        IErrorInfo* info = nullptr;
        // Looks at the slot before this thread installs its own object, as otherwise it would find
        // that one.
        otherSawNothing = GetErrorInfo(0, &info) == S_FALSE && info == nullptr;
        Install(u"other thread");  // released when that thread ends
    }).join();
    EXPECT_TRUE(otherSawNothing);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    EXPECT_EQ(Take(&IErrorInfo::GetDescription, info), u"main thread");
    info->Release();
}

TEST(ErrorInfo, NullArguments) {
    EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

}  // namespace
