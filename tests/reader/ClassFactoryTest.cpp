/*
 * Drives the library's exported entry points, DllGetClassObject and DllCanUnloadNow, and the class
 * factory they lead to, checking result codes, nulled out pointers and the module lock count. That
 * count is shared by the whole module, so the tests compare it with a starting value or need it to
 * be zero, and a reader left alive by one test disturbs the next.
 */
#include <gtest/gtest.h>

#include "reader/Module.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using namespace reader_test;

ComPtr<IClassFactory> Factory() {
    ComPtr<IClassFactory> f;
    EXPECT_EQ(DllGetClassObject(CLSID_Cm2vFile3, IID_IClassFactory, f.put_void()), S_OK);
    return f;
}

TEST(ClassObject, OnlyTheReaderClassIsServed) {
    // Starts non-null so that the check for nullptr proves the failing call wrote to it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(IID_Im2vFile3, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(GUID_NULL, IID_IUnknown, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_Cm2vFile3, IID_IClassFactory, nullptr), E_POINTER);
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(CLSID_Cm2vFile3, IID_Im2vFile3, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

TEST(ClassObject, IsOneFactoryForTheLibrarysLife) {
    ComPtr<IClassFactory> a = Factory();
    ComPtr<IUnknown> b;
    ASSERT_EQ(DllGetClassObject(CLSID_Cm2vFile3, IID_IUnknown, b.put_void()), S_OK);
    // The two requests name different interfaces, yet COM identity demands one address for the
    // object's IUnknown.
    EXPECT_EQ(static_cast<IUnknown*>(a.get()), b.get());
}

TEST(ClassObject, CreatesReadersAndFollowsTheAggregationRules) {
    ComPtr<IClassFactory> f = Factory();
    const LONG before = QETReader::ModuleLockCount();
    {
        ComPtr<Im2vFile3> r;
        ASSERT_EQ(f->CreateInstance(nullptr, IID_Im2vFile3, r.put_void()), S_OK);
        LONG status = -1;
        EXPECT_EQ(r->get_Status(&status), S_OK);
        EXPECT_EQ(status, 0);
        ComPtr<IQETVideoFileTemplate> t;
        ASSERT_EQ(f->CreateInstance(nullptr, IID_IQETVideoFileTemplate, t.put_void()), S_OK);
        // Each live reader counts once, whichever interface it was created through; leaving the
        // block releases both.
        EXPECT_EQ(QETReader::ModuleLockCount(), before + 2);
    }
    EXPECT_EQ(QETReader::ModuleLockCount(), before);

    CountedUnknown outer;
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(&outer, IID_Im2vFile3, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_Im2vFile3, nullptr), E_POINTER);
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(QETReader::ModuleLockCount(), before);  // nothing left alive

    IUnknown* inner = nullptr;
    // COM lets an aggregated object be created only by asking for IID_IUnknown, since the outer
    // object has to own the inner one's own IUnknown. Hence the same outer failed above with
    // IID_Im2vFile3.
    ASSERT_EQ(f->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(QETReader::ModuleLockCount(), before + 1);
    inner->Release();
    EXPECT_EQ(QETReader::ModuleLockCount(), before);
}

TEST(ClassObject, CanUnloadFollowsObjectsAndServerLocks) {
    ASSERT_EQ(QETReader::ModuleLockCount(), 0) << "an earlier test leaked a reader";
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    ComPtr<IClassFactory> f = Factory();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);  // holding the factory is not a lock
    ComPtr<Im2vFile3> r;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_Im2vFile3, r.put_void()), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    r = nullptr;
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_EQ(f->LockServer(1), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(f->LockServer(1), S_OK);
    // Server locks nest: two locks less one unlock leave one, so the library must still refuse to
    // unload until the second unlock.
    EXPECT_EQ(f->LockServer(0), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(f->LockServer(0), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
