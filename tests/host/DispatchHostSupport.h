// For host tests: the library loaded as a host loads it (dlopen, no link),
// its exported platform functions looked up by name, and a private
// registration hive for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "QETm2vFile3.h"
#include "QETm2vFile3/HostCreate.h"
#include "tests/support/TestStreams.h"

namespace host_test {

struct Library {
    void* handle = nullptr;
    decltype(&SysAllocString) sysAllocString = nullptr;
    decltype(&SysFreeString) sysFreeString = nullptr;
    decltype(&SysStringLen) sysStringLen = nullptr;
    decltype(&VariantClear) variantClear = nullptr;
    decltype(&GetErrorInfo) getErrorInfo = nullptr;
    decltype(&DllRegisterServer) registerServer = nullptr;
    decltype(&DllUnregisterServer) unregisterServer = nullptr;
    decltype(&DllCanUnloadNow) canUnloadNow = nullptr;
    decltype(&DllGetClassObject) getClassObject = nullptr;

    std::u16string Text(BSTR b) const { return b ? std::u16string(b, sysStringLen(b)) : std::u16string(); }
};

inline const Library& Lib() {
    static const Library lib = [] {
        Library l;
        EXPECT_EQ(qethost::LoadServer(QET_LIBRARY_PATH, &l.handle), S_OK) << dlerror();
        auto get = [&](auto* fn, const char* name) {
            *fn = qethost::ServerSymbol<std::remove_pointer_t<std::remove_reference_t<decltype(*fn)>>>(l.handle, name);
            EXPECT_NE(*fn, nullptr) << name;
        };
        get(&l.sysAllocString, "SysAllocString");
        get(&l.sysFreeString, "SysFreeString");
        get(&l.sysStringLen, "SysStringLen");
        get(&l.variantClear, "VariantClear");
        get(&l.getErrorInfo, "GetErrorInfo");
        get(&l.registerServer, "DllRegisterServer");
        get(&l.unregisterServer, "DllUnregisterServer");
        get(&l.canUnloadNow, "DllCanUnloadNow");
        get(&l.getClassObject, "DllGetClassObject");
        return l;
    }();
    return lib;
}

// Points QET_REGISTRY_HIVE, which the library and HostCreate.h both read, at
// a fresh file.
class Hive {
public:
    Hive() : path_(qet_test::TempDir() + "/registry.txt") { setenv("QET_REGISTRY_HIVE", path_.c_str(), 1); }
    ~Hive() { unsetenv("QET_REGISTRY_HIVE"); }
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace host_test
