// A host as a Linux application would be written: only the public umbrella
// header, the library loaded with dlopen, every function looked up by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "QETm2vFile3.h"
#include "tests/support/TestStreams.h"

namespace {

// Holds the library's entry points as plain function pointers. Their types come from decltype on
// the header's declarations, which is not evaluated and so needs no linking against the library.
class Library {
public:
    Library() {
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
        // the library's symbols out of the global scope, so the tests reach them through dlsym.
        handle_ = dlopen(QET_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        Bind(getClassObject, "DllGetClassObject");
        Bind(canUnloadNow, "DllCanUnloadNow");
        Bind(sysAllocString, "SysAllocString");
        Bind(sysStringLen, "SysStringLen");
        Bind(sysFreeString, "SysFreeString");
        Bind(getErrorInfo, "GetErrorInfo");
    }
    // Never dlclose'd: libavcodec's dependency tree (glib and others) allocates
    // when loaded and would show as leaked memory once unmapped.
    static Library& Instance() {
        static Library library;
        return library;
    }
    bool Loaded() const {
        return handle_ && getClassObject && canUnloadNow && sysAllocString && sysStringLen && sysFreeString &&
               getErrorInfo;
    }
    std::string Error() const { return handle_ ? "missing entry point" : dlerror(); }

    decltype(&DllGetClassObject) getClassObject = nullptr;
    decltype(&DllCanUnloadNow) canUnloadNow = nullptr;
    decltype(&SysAllocString) sysAllocString = nullptr;
    decltype(&SysStringLen) sysStringLen = nullptr;
    decltype(&SysFreeString) sysFreeString = nullptr;
    decltype(&GetErrorInfo) getErrorInfo = nullptr;

private:
    template <class F>
    void Bind(F& f, const char* name) {
        // A name that is not exported leaves a null pointer, which Loaded() then reports. A new
        // entry point must be added to the constructor, to Loaded() and to the members.
        f = reinterpret_cast<F>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

class LibraryHost : public ::testing::Test {
protected:
    Library& lib = Library::Instance();

    // A fatal failure in SetUp keeps the test body from running, so no test calls through a null
    // pointer.
    void SetUp() override { ASSERT_TRUE(lib.Loaded()) << lib.Error(); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
    // pointer comes back empty, and callers must check it before use.
    ComPtr<Im2vFile3> CreateReader() {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(lib.getClassObject(CLSID_Cm2vFile3, IID_IClassFactory, factory.put_void()), S_OK);
        ComPtr<Im2vFile3> reader;
        if (factory) {
            EXPECT_EQ(factory->CreateInstance(nullptr, IID_Im2vFile3, reader.put_void()), S_OK);
        }
        return reader;
    }

    HRESULT IsM2v(Im2vFile3* reader, const std::string& path, VARIANT_BOOL* result) {
        // Widens byte by byte, which is right for ASCII paths only.
        std::u16string wide(path.begin(), path.end());
        // The string is allocated and freed by the library's own functions, so both ends use the
        // same allocator.
        BSTR name = lib.sysAllocString(wide.c_str());
        HRESULT hr = reader->Is_m2vFile(name, result);
        lib.sysFreeString(name);
        return hr;
    }

    std::u16string TakeDescription() {
        IErrorInfo* raw = nullptr;
        if (lib.getErrorInfo(0, &raw) != S_OK || !raw) return u"<none>";
        // The reference handed out by GetErrorInfo is now held by the ComPtr, which releases it on
        // return.
        ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
        BSTR b = nullptr;
        info->GetDescription(&b);
        std::u16string out = b ? std::u16string(b, lib.sysStringLen(b)) : u"<null>";
        lib.sysFreeString(b);
        return out;
    }
};

TEST_F(LibraryHost, CreatesAClosedReader) {
    ComPtr<Im2vFile3> reader = CreateReader();
    ASSERT_TRUE(reader);
    // Starts at -1 so that a call that writes nothing cannot pass for status 0.
    LONG status = -1;
    EXPECT_EQ(reader->get_Status(&status), S_OK);
    EXPECT_EQ(status, 0);
    ComPtr<IQETVideoFileTemplate> base;
    EXPECT_EQ(reader.As(IID_IQETVideoFileTemplate, &base), S_OK);
}

TEST_F(LibraryHost, IsM2vFileThroughTheInterface) {
    ComPtr<Im2vFile3> reader = CreateReader();
    ASSERT_TRUE(reader);
    std::string dir = qet_test::TempDir();

    // 77 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so finding it again after the failed
    // call proves that the result was left untouched.
    VARIANT_BOOL result = 77;
    EXPECT_EQ(static_cast<std::uint32_t>(IsM2v(reader.get(), dir + "/missing.m2v", &result)), 0x80040303u);
    EXPECT_EQ(result, 77);
    EXPECT_EQ(TakeDescription(), u"File access error.");
    EXPECT_EQ(TakeDescription(), u"<none>");  // taking it cleared it

    EXPECT_EQ(IsM2v(reader.get(), qet_test::TestStream("mpeg2_pal_open"), &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);

    std::string onlySequence = dir + "/sequence-only.m2v";
    qet_test::WriteFileBytes(onlySequence, {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18});
    // A readable file that is not accepted is an answer, not an error: S_OK with VARIANT_FALSE,
    // where the missing file gave a failure code.
    EXPECT_EQ(IsM2v(reader.get(), onlySequence, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
}

TEST_F(LibraryHost, CanUnloadFollowsTheObjectsLife) {
    // The library is shared by all tests in this process, so this holds only if earlier tests
    // released their objects.
    EXPECT_EQ(lib.canUnloadNow(), S_OK);
    {
        ComPtr<Im2vFile3> reader = CreateReader();
        ASSERT_TRUE(reader);
        EXPECT_EQ(lib.canUnloadNow(), S_FALSE);
        ComPtr<IUnknown> second;
        ASSERT_EQ(reader.As(IID_IUnknown, &second), S_OK);
        // Drops one of two references; second keeps the object alive until the scope ends.
        reader = nullptr;
        EXPECT_EQ(lib.canUnloadNow(), S_FALSE);  // still referenced
    }
    EXPECT_EQ(lib.canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(lib.getClassObject(CLSID_Cm2vFile3, IID_IClassFactory, factory.put_void()), S_OK);
    ASSERT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(lib.canUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(0), S_OK);
    // The factory pointer is still held here, so only the LockServer count, not a live factory,
    // keeps the library in use.
    EXPECT_EQ(lib.canUnloadNow(), S_OK);
}

TEST_F(LibraryHost, OtherClassesAreNotAvailable) {
    // Starts non-null so that the check below shows that the failed call cleared it.
    void* p = reinterpret_cast<void*>(1);
    // An interface id serves as a well-formed id that names no class.
    EXPECT_EQ(lib.getClassObject(IID_Im2vFile3, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
}

}  // namespace
