// The class factory of Cm2vFile3: one object for the library's life.
#pragma once

#include "QETm2vFile3/ComInterfaces.h"

namespace QETReader {

class CClassFactory final : public IClassFactory {
public:
    // IUnknown: the factory is never freed, so its count is informational.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

    static CClassFactory& Instance();
};

}  // namespace QETReader
