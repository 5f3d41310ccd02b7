// A new reader object, as every host of the shared library makes one: the
// class factory from DllGetClassObject, then CreateInstance.
#pragma once

#include "QETm2vFile3.h"

namespace QETHostKit {

HRESULT CreateReader(ComPtr<Im2vFile3>* reader);

}  // namespace QETHostKit
