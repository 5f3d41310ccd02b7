/*
 * Makes a reader through a class factory held only for this call; either step's failure is
 * returned unchanged.
 */
#include "hostkit/ReaderCreation.h"

namespace QETHostKit {

HRESULT CreateReader(ComPtr<Im2vFile3>* reader) {
    ComPtr<IClassFactory> factory;
    HRESULT hr = DllGetClassObject(CLSID_Cm2vFile3, IID_IClassFactory, factory.put_void());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, IID_Im2vFile3, reader->put_void());
}

}  // namespace QETHostKit
