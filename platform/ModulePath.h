// The full path of the loaded file (shared library or executable) that holds
// an address, as the module-file query of the platform gives it.
#pragma once

#include <string>

namespace QETPlatform {

// "" when the address belongs to no loaded file.
std::string ModulePathOf(const void* address);

}  // namespace QETPlatform
