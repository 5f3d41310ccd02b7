// Creating readers the way a host does, through the registration hive:
// ProgID or CLSID -> InprocServer32 -> dlopen -> class factory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/DispatchHostSupport.h"

namespace {

using host_test::Hive;
using host_test::Lib;

// Registers the library in a hive, creates readers by name or CLSID and compares the HRESULTs,
// including those before registration, after unregistration and for a library path that does not
// exist. Each test declares its Hive first, because the registrations and lookups after it depend
// on it. The command line test registers through the tool instead, and the two sides meet in the
// hive file named by QET_REGISTRY_HIVE. StatusOf starts from -1, so an output left untouched
// cannot pass for the expected 0.
LONG StatusOf(Im2vFile3* reader) {
    LONG status = -1;
    EXPECT_EQ(reader->get_Status(&status), S_OK);
    return status;
}

TEST(HostCreate, ByEitherProgIdOrTheClsidAfterRegistration) {
    Hive hive;
    ASSERT_EQ(Lib().registerServer(), S_OK);
    std::string server;
    ASSERT_EQ(qethost::InprocServerPath(CLSID_Cm2vFile3, &server), S_OK);
    EXPECT_EQ(server, QET_LIBRARY_PATH);

    // ClsidFromName has to take a CLSID string in braces as well as the two ProgIDs, and all three
    // must lead to the same class.
    for (const char* name :
         {"QETm2vFile3.m2vFile3", "QETm2vFile3.m2vFile3.1", "{EEECE72A-5034-4128-8F00-B7A536AB03AF}"}) {
        SCOPED_TRACE(name);
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(qethost::ClsidFromName(name, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_Cm2vFile3);
        ComPtr<Im2vFile3> reader;
        ASSERT_EQ(qethost::CreateInstance(name, IID_Im2vFile3, reader.put_void()), S_OK);
        ASSERT_TRUE(reader);
        EXPECT_EQ(StatusOf(reader.get()), 0);
    }
    ComPtr<IDispatch> viaClsid;
    EXPECT_EQ(qethost::CreateInstance(CLSID_Cm2vFile3, IID_IDispatch, viaClsid.put_void()), S_OK);
    EXPECT_TRUE(viaClsid);
}

TEST(HostCreate, FailsAsCoCreateInstanceWouldWhenNotRegistered) {
    Hive hive;
    ComPtr<IUnknown> p;
    // The code tells which step failed: a name that resolves to no class gives CO_E_CLASSSTRING, a
    // valid CLSID without a server entry gives REGDB_E_CLASSNOTREG.
    EXPECT_EQ(qethost::CreateInstance("QETm2vFile3.m2vFile3", IID_IUnknown, p.put_void()), CO_E_CLASSSTRING);
    EXPECT_EQ(qethost::CreateInstance(CLSID_Cm2vFile3, IID_IUnknown, p.put_void()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(qethost::CreateInstance("{not a clsid}", IID_IUnknown, p.put_void()), CO_E_CLASSSTRING);
    EXPECT_FALSE(p);

    // Unregistering must bring back both failures, so neither the ProgID nor the server entry may
    // survive it.
    ASSERT_EQ(Lib().registerServer(), S_OK);
    ASSERT_EQ(Lib().unregisterServer(), S_OK);
    EXPECT_EQ(qethost::CreateInstance("QETm2vFile3.m2vFile3", IID_IUnknown, p.put_void()), CO_E_CLASSSTRING);
    EXPECT_EQ(qethost::CreateInstance(CLSID_Cm2vFile3, IID_IUnknown, p.put_void()), REGDB_E_CLASSNOTREG);
}

TEST(HostCreate, AMissingLibraryIsReported) {
    Hive hive;
    // An ofstream does not create directories, so the hive's parent has to exist before the entry
    // is written by hand.
    std::filesystem::create_directories(std::filesystem::path(hive.Path()).parent_path());
    std::ofstream(hive.Path()) << "[CLSID\\{EEECE72A-5034-4128-8F00-B7A536AB03AF}\\InprocServer32]\n"
                                  "@=\"/nonexistent/libQETm2vFile3.so\"\n";
    ComPtr<IUnknown> p;
    EXPECT_EQ(qethost::CreateInstance(CLSID_Cm2vFile3, IID_IUnknown, p.put_void()), qethost::CO_E_DLLNOTFOUND);
}

TEST(HostCreate, DllCanUnloadNowFollowsObjectsAndServerLocks) {
    Hive hive;
    ASSERT_EQ(Lib().registerServer(), S_OK);
    EXPECT_EQ(Lib().canUnloadNow(), S_OK);
    {
        ComPtr<Im2vFile3> reader;
        ASSERT_EQ(qethost::CreateInstance("QETm2vFile3.m2vFile3", IID_Im2vFile3, reader.put_void()), S_OK);
        EXPECT_EQ(Lib().canUnloadNow(), S_FALSE);
        ComPtr<Im2vFile3> second = reader;  // more references to the same object change nothing
        // The object now lives through second alone, until the scope ends.
        reader.reset();
        EXPECT_EQ(Lib().canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(Lib().canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(Lib().getClassObject(CLSID_Cm2vFile3, IID_IClassFactory, factory.put_void()), S_OK);
    EXPECT_EQ(Lib().canUnloadNow(), S_OK);  // holding the factory is not a lock
    EXPECT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(Lib().canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(Lib().canUnloadNow(), S_OK);

    // A non-null start value shows that the failing call clears the output. The interface's IID
    // serves as a GUID that names no class here.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(Lib().getClassObject(IID_Im2vFile3, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(Lib().getClassObject(CLSID_Cm2vFile3, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(HostCreate, TheCommandLineRegistersTheLibraryItLoads) {
    Hive hive;
    // The prefix sets the variable for the child process alone.
    const std::string env = "QET_REGISTRY_HIVE='" + hive.Path() + "' ";
    std::string out;
    ASSERT_EQ(qet_test::RunCommand(env + QET_TOOL_PATH " register", &out), 0) << out;
    EXPECT_NE(out.find(hive.Path()), std::string::npos);
    std::string server;
    ASSERT_EQ(qethost::InprocServerPath(CLSID_Cm2vFile3, &server), S_OK);
    // Compares the files rather than the path strings, so another spelling of the same path
    // passes.
    EXPECT_TRUE(std::filesystem::equivalent(server, QET_LIBRARY_PATH)) << server;
    ComPtr<Im2vFile3> reader;
    ASSERT_EQ(qethost::CreateInstance("QETm2vFile3.m2vFile3", IID_Im2vFile3, reader.put_void()), S_OK);
    EXPECT_EQ(StatusOf(reader.get()), 0);
    reader.reset();

    ASSERT_EQ(qet_test::RunCommand(env + QET_TOOL_PATH " unregister --json", &out), 0) << out;
    EXPECT_NE(out.find("\"command\":\"unregister\""), std::string::npos) << out;
    EXPECT_EQ(qethost::InprocServerPath(CLSID_Cm2vFile3, &server), REGDB_E_CLASSNOTREG);
    ASSERT_NE(qet_test::RunCommand(env + QET_TOOL_PATH " register extra-argument", &out), 0);
}

}  // namespace
