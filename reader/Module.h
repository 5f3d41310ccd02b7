// The library's lock count: one per living reader object plus the class
// factory's server locks.  DllCanUnloadNow answers S_OK only at 0.
#pragma once

#include "QETm2vFile3/ComBase.h"

namespace QETReader {

LONG ModuleLock();
LONG ModuleUnlock();
LONG ModuleLockCount();

}  // namespace QETReader
