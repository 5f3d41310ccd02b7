// DllRegisterServer / DllUnregisterServer against a private hive: exactly the
// documented keys, the registrar's kept and replaced-whole rules, idempotence,
// and the ProgID look-ups that read the hive.
#include <gtest/gtest.h>
#include <locale.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QETm2vFile3/RegistryHiveFormat.h"
#include "platform/RegistryHive.h"
#include "tests/reader/DispatchTestSupport.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using dispatch_test::ScopedHive;

// Upper-case text form of the class identifier as the hive is expected to hold it;
// ProgIdLookupsFollowTheHive compares the same class through CLSID_Cm2vFile3.
const std::string kClsid = "{EEECE72A-5034-4128-8F00-B7A536AB03AF}";
// Serves twice in the expected keys: as the type library's identifier and as the AppID.
const std::string kLibid = "{CD9EDAC3-9B4D-4332-B93B-BF8E4D23645A}";

// The server code runs inside the test program, so the module path that registration writes is the
// path of this executable. The link under /proc makes this Linux only.
std::string ThisExecutable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// A parse error is recorded without ending the test, and the caller still gets whatever map the
// parser left.
qethive::KeyMap ReadHive(const std::string& path) {
    qethive::KeyMap keys;
    std::string error;
    EXPECT_TRUE(qethive::ReadHiveFile(path, &keys, &error)) << error;
    return keys;
}

// Reads the raw bytes, so tests can notice changes that parsing would hide, such as a different
// order or layout.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every key and value that registration writes, from the class script, the
// application script and the type library's registration.
qethive::KeyMap ExpectedRegistration(const std::string& module) {
    const std::string clsidKey = "CLSID\\" + kClsid;
    const std::string lib = "TypeLib\\" + kLibid;
    const std::string folder = std::filesystem::path(module).parent_path().string();
    qethive::KeyMap k;
    k["QETm2vFile3.m2vFile3.1"][""] = "Cm2vFile3 Object";
    k["QETm2vFile3.m2vFile3.1\\CLSID"][""] = kClsid;
    k["QETm2vFile3.m2vFile3"][""] = "Cm2vFile3 Object";
    k["QETm2vFile3.m2vFile3\\CLSID"][""] = kClsid;
    k["QETm2vFile3.m2vFile3\\CurVer"][""] = "QETm2vFile3.m2vFile3.1";
    // Keys without values are listed as well, because the test compares whole maps and a missing
    // empty key would count as a difference.
    k["CLSID"];
    k[clsidKey][""] = "Cm2vFile3 Object";
    k[clsidKey]["AppID"] = kLibid;
    k[clsidKey + "\\ProgID"][""] = "QETm2vFile3.m2vFile3.1";
    k[clsidKey + "\\VersionIndependentProgID"][""] = "QETm2vFile3.m2vFile3";
    k[clsidKey + "\\Programmable"];
    k[clsidKey + "\\InprocServer32"][""] = module;
    k[clsidKey + "\\InprocServer32"]["ThreadingModel"] = "apartment";
    k[clsidKey + "\\TypeLib"][""] = kLibid;
    k["AppID"];
    k["AppID\\" + kLibid][""] = "QETm2vFile3";
    // The AppID branch has a second entry named after the module file, which leads to the
    // identifier.
    k["AppID\\QETm2vFile3.DLL"]["AppID"] = kLibid;
    k["TypeLib"];
    k[lib];
    k[lib + "\\1.0"][""] = "QETm2vFile3 1.0 Type Library";
    k[lib + "\\1.0\\FLAGS"][""] = "0";
    k[lib + "\\1.0\\0"];
    // The platform subkey follows the pointer size: 8 bytes gives linux64, otherwise linux32.
    k[lib + "\\1.0\\0\\" + (sizeof(void*) == 8 ? "linux64" : "linux32")][""] = module;
    // HELPDIR holds the directory of the module, not the module's own path.
    k[lib + "\\1.0\\HELPDIR"][""] = folder;
    k["Interface"];
    const std::pair<const char*, const char*> interfaces[] = {
        {"{94152BDE-B251-49D5-AA35-4986200758D1}", "Im2vFile3"},
        {"{E3C3ABBC-B5B3-4054-8715-AC8F2A60D4F0}", "IQETVideoFileTemplate"},
        {"{29F91FA9-0881-4724-88FB-E0C4B1F1A27D}", "_Im2vFile3Events"}};
    for (auto [iid, name] : interfaces) {
        const std::string key = std::string("Interface\\") + iid;
        // Each interface leads back to the type library by identifier and version, which is the
        // same pattern for all three.
        k[key][""] = name;
        k[key + "\\TypeLib"][""] = kLibid;
        k[key + "\\TypeLib"]["Version"] = "1.0";
    }
    return k;
}

// The shared roots that must outlive unregistration, each without values. The two ProgID keys sit
// at the top level themselves and are not among them.
qethive::KeyMap EmptyRoots() {
    qethive::KeyMap k;
    k["AppID"];
    k["CLSID"];
    k["Interface"];
    k["TypeLib"];
    return k;
}

TEST(Registration, WritesExactlyTheDocumentedKeys) {
    ScopedHive hive;
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // Equality of the whole maps catches a surplus key or value as well as a missing one.
    EXPECT_EQ(ReadHive(hive.Path()), ExpectedRegistration(ThisExecutable()));
}

TEST(Registration, RegisteringTwiceChangesNothing) {
    ScopedHive hive;
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string first = FileText(hive.Path());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The file is compared byte for byte, so a second registration may not even reorder or
    // reformat it.
    EXPECT_EQ(FileText(hive.Path()), first);
}

TEST(Registration, UnregisteringKeepsOnlyTheKeptKeys) {
    ScopedHive hive;
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(ReadHive(hive.Path()), EmptyRoots());
    // Again: nothing left to remove.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(ReadHive(hive.Path()), EmptyRoots());
}

TEST(Registration, UnregisteringWithNothingRegisteredWritesNoHive) {
    ScopedHive hive;
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    // Removing nothing must not create the file, not even one that holds only the empty roots.
    EXPECT_FALSE(std::filesystem::exists(hive.Path()));
}

TEST(Registration, OtherClassesAndLibrariesSurvive) {
    ScopedHive hive;
    const std::string otherClsid = "{11111111-2222-3333-4444-555555555555}";
    {
        // The inner scope ends this hive object before DllRegisterServer opens the same path for
        // editing.
        QETPlatform::RegistryHive h;
        ASSERT_EQ(QETPlatform::RegistryHive::OpenForEdit(hive.Path(), &h), S_OK);
        h.SetValue("CLSID\\" + otherClsid + "\\InprocServer32", "", "/usr/lib/other.so");
        h.SetValue("AppID\\" + otherClsid, "", "Other");
        h.SetValue("Interface\\{99999999-0000-0000-0000-000000000000}\\TypeLib", "", otherClsid);
        // Another version of this very type library, registered by someone else.
        h.SetValue("TypeLib\\" + kLibid + "\\2.0", "", "future");
        ASSERT_EQ(h.Commit(), S_OK);
    }
    // SetValue creates parent keys, so this snapshot already contains all four roots. The roots
    // that unregistration keeps therefore cause no difference in the final comparison.
    const qethive::KeyMap before = ReadHive(hive.Path());
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(ReadHive(hive.Path()), before);
}

TEST(Registration, ReplacedWholeKeysLoseStaleSubkeys) {
    ScopedHive hive;
    const std::string clsidKey = "CLSID\\" + kClsid;
    {
        QETPlatform::RegistryHive h;
        ASSERT_EQ(QETPlatform::RegistryHive::OpenForEdit(hive.Path(), &h), S_OK);
        // Leftovers are planted at three depths: a subkey of the class key, a value on the key
        // itself, and a subkey below Programmable, which the script writes again.
        h.SetValue(clsidKey + "\\LocalServer32", "", "/old/server");
        h.SetValue(clsidKey, "Stale", "value");
        h.SetValue(clsidKey + "\\Programmable\\Old", "", "x");
        h.SetValue("QETm2vFile3.m2vFile3\\Extra", "", "kept on registration");
        ASSERT_EQ(h.Commit(), S_OK);
    }
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The copy is not const because the check for the stale value uses operator[] on it.
    qethive::KeyMap keys = ReadHive(hive.Path());
    EXPECT_EQ(keys.count(clsidKey + "\\LocalServer32"), 0u);
    EXPECT_EQ(keys[clsidKey].count("Stale"), 0u);
    EXPECT_EQ(keys.count(clsidKey + "\\Programmable\\Old"), 0u);
    EXPECT_EQ(keys.count(clsidKey + "\\Programmable"), 1u);
    // A key of the script that is not replaced whole keeps what it had...
    EXPECT_EQ(keys.count("QETm2vFile3.m2vFile3\\Extra"), 1u);
    // ...until unregistration deletes the key with all its subkeys.
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(ReadHive(hive.Path()), EmptyRoots());
}

TEST(Registration, ProgIdLookupsFollowTheHive) {
    ScopedHive hive;
    // A non-null start shows that the failing look-up clears the pointer.
    LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(ProgIDFromCLSID(CLSID_Cm2vFile3, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(u"QETm2vFile3.m2vFile3", &clsid), CO_E_CLASSSTRING);

    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(ProgIDFromCLSID(CLSID_Cm2vFile3, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"QETm2vFile3.m2vFile3.1");
    // The string belongs to the caller and comes from the COM task allocator, so it must be freed
    // with CoTaskMemFree.
    CoTaskMemFree(progId);
    // The version-independent name, the versioned one and a spelling in mixed case must all lead
    // to the same class.
    for (const char16_t* name : {u"QETm2vFile3.m2vFile3", u"QETm2vFile3.m2vFile3.1", u"qetm2vfile3.M2VFILE3"}) {
        clsid = GUID_NULL;
        EXPECT_EQ(CLSIDFromProgID(name, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_Cm2vFile3);
    }
    // A backslash would turn the name into a path inside the hive, so it has to be refused like an
    // unknown ProgID.
    EXPECT_EQ(CLSIDFromProgID(u"QETm2vFile3.m2vFile3\\CLSID", &clsid), CO_E_CLASSSTRING);

    // After unregistration both directions fail with the same codes as at the start, so no earlier
    // answer may be remembered.
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(ProgIDFromCLSID(CLSID_Cm2vFile3, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CLSIDFromProgID(u"QETm2vFile3.m2vFile3", &clsid), CO_E_CLASSSTRING);
}

TEST(Registration, ErrorObjectsNameTheRegisteredProgId) {
    ScopedHive hive;
    // One reader serves both halves of the test. Its errors have no source before registration and
    // the ProgID after it, so the name must not be fixed when the object is created.
    ComPtr<Im2vFile3> reader = reader_test::NewReader();
    BSTR missing = SysAllocString(u"/nonexistent/missing.m2v");
    VARIANT_BOOL answer = 0;
    EXPECT_EQ(reader->Is_m2vFile(missing, &answer), static_cast<HRESULT>(0x80040303u));
    // Taking the error also removes it from the thread, so the second half cannot see this one
    // again.
    reader_test::TakenError unregistered = reader_test::TakeError();
    EXPECT_TRUE(unregistered.present);
    EXPECT_FALSE(unregistered.hasSource);

    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(reader->Is_m2vFile(missing, &answer), static_cast<HRESULT>(0x80040303u));
    reader_test::TakenError registered = reader_test::TakeError();
    EXPECT_EQ(registered.source, u"QETm2vFile3.m2vFile3.1");
    EXPECT_EQ(registered.description, u"File access error.");
    SysFreeString(missing);
}

TEST(Registration, AHiveThatDoesNotParseIsLeftAlone) {
    ScopedHive hive;
    // Opening an ofstream does not create directories, so the parent has to exist first.
    std::filesystem::create_directories(std::filesystem::path(hive.Path()).parent_path());
    const std::string garbage = "[CLSID]\nthis is not a value line\n";
    // The temporary stream closes at the end of this statement, which puts the text on disk before
    // registration reads it.
    std::ofstream(hive.Path()) << garbage;
    EXPECT_EQ(DllRegisterServer(), REGDB_E_READREGDB);
    EXPECT_EQ(DllUnregisterServer(), REGDB_E_READREGDB);
    // Neither call may replace a file it could not understand, since that would destroy whatever
    // else was registered there.
    EXPECT_EQ(FileText(hive.Path()), garbage);
}

TEST(Registration, AnUnwritableLocationFails) {
    ScopedHive hive;
    // /dev/null is not a directory, so nothing can be created below it, whatever rights the test
    // runs with. ScopedHive puts the variable back afterwards.
    setenv("QET_REGISTRY_HIVE", "/dev/null/registry.txt", 1);
    EXPECT_TRUE(FAILED(DllRegisterServer()));
}

TEST(Registration, TheCallersLocaleIsRestored) {
    ScopedHive hive;
    // A handle of the test's own lets the checks tell its restoration from a switch to the global
    // locale.
    locale_t mine = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    ASSERT_NE(mine, static_cast<locale_t>(0));
    locale_t previous = uselocale(mine);
    EXPECT_EQ(DllRegisterServer(), S_OK);
    // uselocale with a zero argument only reports the thread's current locale and changes nothing.
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), mine);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), mine);
    // The thread must leave this locale before it is freed, because freeing one still in use is
    // undefined.
    uselocale(previous);
    freelocale(mine);
}

}  // namespace
