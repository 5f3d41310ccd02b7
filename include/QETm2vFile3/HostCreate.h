// Host-side creation of registered in-process classes, the way CoCreateInstance
// does it: a ProgID or a "{CLSID}" text is resolved through the per-user
// registration hive (RegistryHiveFormat.h), the library named by the class's
// InprocServer32 key is loaded with dlopen, and its DllGetClassObject and
// IClassFactory::CreateInstance make the object.  Header-only: a host needs
// neither to link the library nor to know where it is installed.
//
// Unloading: a library loaded here stays loaded until the process ends; it is
// never dlclose()d, because code of the library runs for as long as any of its
// objects lives.  A host that manages lifetimes itself can ask the library's
// DllCanUnloadNow (S_OK when no object and no server lock is left) through
// ServerSymbol and close its own dlopen handle.
#pragma once

#include <dlfcn.h>

#include <string>
#include <string_view>

#include "ComInterfaces.h"
#include "RegistryHiveFormat.h"

namespace qethost {

constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);

// A ProgID ("QETm2vFile3.m2vFile3") through <ProgID>\CLSID, or a class id
// written "{...}" as it is.  CO_E_CLASSSTRING when neither resolves.
inline HRESULT ClsidFromName(std::string_view name, CLSID* clsid,
                             const std::string& hivePath = qethive::DefaultHivePath()) {
    if (!clsid) return E_POINTER;
    if (!name.empty() && name.front() == '{') return qethive::ParseGuid(name, clsid) ? S_OK : CO_E_CLASSSTRING;
    if (!qethive::ValidKeyPath(name) || name.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
    qethive::KeyMap keys;
    if (!qethive::ReadHiveFile(hivePath, &keys, nullptr)) return REGDB_E_READREGDB;
    const std::string* text = qethive::FindValue(keys, std::string(name) + "\\CLSID", "");
    return text && qethive::ParseGuid(*text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

// The library file registered for the class: CLSID\{clsid}\InprocServer32.
inline HRESULT InprocServerPath(REFCLSID clsid, std::string* path,
                                const std::string& hivePath = qethive::DefaultHivePath()) {
    if (!path) return E_POINTER;
    qethive::KeyMap keys;
    if (!qethive::ReadHiveFile(hivePath, &keys, nullptr)) return REGDB_E_READREGDB;
    const std::string* found = qethive::FindValue(keys, "CLSID\\" + qethive::GuidText(clsid) + "\\InprocServer32", "");
    if (!found || found->empty()) return REGDB_E_CLASSNOTREG;
    *path = *found;
    return S_OK;
}

// Loads (or finds already loaded) the library at path; the handle stays valid
// for the life of the process.
inline HRESULT LoadServer(const std::string& path, void** handle) {
    if (!handle) return E_POINTER;
    *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return *handle ? S_OK : CO_E_DLLNOTFOUND;
}

// A function exported by a loaded library, e.g.
// ServerSymbol<decltype(SysAllocString)>(handle, "SysAllocString").
template <class F>
F* ServerSymbol(void* handle, const char* name) {
    return reinterpret_cast<F*>(::dlsym(handle, name));
}

// Creates an object of a registered class (no aggregation) and queries it
// for riid.
inline HRESULT CreateInstance(REFCLSID clsid, REFIID riid, void** ppv,
                              const std::string& hivePath = qethive::DefaultHivePath()) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::string path;
    HRESULT hr = InprocServerPath(clsid, &path, hivePath);
    if (FAILED(hr)) return hr;
    void* library = nullptr;
    hr = LoadServer(path, &library);
    if (FAILED(hr)) return hr;
    using GetClassObject = HRESULT(REFCLSID, REFIID, void**);
    GetClassObject* getClassObject = ServerSymbol<GetClassObject>(library, "DllGetClassObject");
    if (!getClassObject) return CO_E_ERRORINDLL;
    IClassFactory* factory = nullptr;
    hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return CO_E_ERRORINDLL;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    factory->Release();
    return hr;
}

// The same for a ProgID or "{CLSID}" text.
inline HRESULT CreateInstance(std::string_view name, REFIID riid, void** ppv,
                              const std::string& hivePath = qethive::DefaultHivePath()) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    CLSID clsid{};
    HRESULT hr = ClsidFromName(name, &clsid, hivePath);
    if (FAILED(hr)) return hr;
    return CreateInstance(clsid, riid, ppv, hivePath);
}

}  // namespace qethost
