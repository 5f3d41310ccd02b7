// The library's type information: the interfaces Im2vFile3 and
// IQETVideoFileTemplate, the event interface _Im2vFile3Events and the class
// Cm2vFile3, described from the member tables.
#pragma once

#include <string_view>

#include "reader/TableTypeInfo.h"

namespace QETReader {

struct TypeLibraryInfo {
    GUID libid;
    std::u16string_view name;
    std::u16string_view doc;
    WORD majorVersion;
    WORD minorVersion;
};

const TypeLibraryInfo& LibraryInfo();

// The type information object of a type; not null for a valid id.
CTableTypeInfo* TypeInfoOf(TypeId type);

// The interfaces that the type library describes, in registration order.
std::span<const TypeId> LibraryInterfaces();

}  // namespace QETReader
