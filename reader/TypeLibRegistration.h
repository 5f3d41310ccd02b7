// Registration of the type library in the hive.  The Linux form of what the
// Windows type-library registration records:
//
//   TypeLib\{LIBID}\1.0            @ = the library's help string
//   TypeLib\{LIBID}\1.0\FLAGS      @ = "0"
//   TypeLib\{LIBID}\1.0\0\linux64  @ = the library file's full path ("linux32" in 32-bit builds;
//                                      0 is the neutral locale)
//   TypeLib\{LIBID}\1.0\HELPDIR    @ = the folder of the library file
//   Interface\{IID}                @ = the interface's name, for each interface described
//   Interface\{IID}\TypeLib        @ = "{LIBID}", Version = "1.0"
//
// There is no proxy/stub marshaler, so no ProxyStubClsid keys.  The roots
// TypeLib and Interface are never removed; TypeLib\{LIBID} goes with its last
// version.
#pragma once

#include <string>

#include "platform/RegistryHive.h"

namespace QETReader {

std::string TypeLibPlatformKey();

void RegisterTypeLibrary(QETPlatform::RegistryHive& hive, const std::string& modulePath);
void UnregisterTypeLibrary(QETPlatform::RegistryHive& hive);

}  // namespace QETReader
