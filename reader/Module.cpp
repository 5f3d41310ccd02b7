/*
 * Keeps one atomic count behind the library's unload answer, and serves class-object requests by
 * passing the single class id it accepts on to the shared factory, whose QueryInterface picks the
 * interface.
 */
#include "reader/Module.h"

#include <atomic>

#include "QETm2vFile3/Im2vFile3.h"
#include "reader/ClassFactory.h"

namespace QETReader {

namespace {
std::atomic<LONG> lockCount{0};
}

LONG ModuleLock() { return ++lockCount; }

LONG ModuleUnlock() { return --lockCount; }

LONG ModuleLockCount() { return lockCount.load(); }

}  // namespace QETReader

HRESULT DllCanUnloadNow() { return QETReader::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_Cm2vFile3) return CLASS_E_CLASSNOTAVAILABLE;
    return QETReader::CClassFactory::Instance().QueryInterface(riid, ppv);
}
