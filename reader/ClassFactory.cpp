/*
 * Answers for the one static factory object, passing creation on to Cm2vFile3::CreateInstance and
 * turning LockServer into module lock and unlock calls.
 */
#include "reader/ClassFactory.h"

#include "QETm2vFile3/Im2vFile3.h"
#include "reader/Cm2vFile3.h"
#include "reader/Module.h"

namespace QETReader {

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() { return 2; }

ULONG CClassFactory::Release() { return 1; }

HRESULT CClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
    return Cm2vFile3::CreateInstance(pUnkOuter, riid, ppvObject);
}

HRESULT CClassFactory::LockServer(BOOL fLock) {
    // AddRef on the factory takes no module lock, so a host keeping just the factory needs
    // LockServer(TRUE), paired with a later FALSE.
    if (fLock)
        ModuleLock();
    else
        ModuleUnlock();
    return S_OK;
}

CClassFactory& CClassFactory::Instance() {
    static CClassFactory factory;
    return factory;
}

}  // namespace QETReader
