// The names under which the storages of one media file meet: a mutex name, a
// section name and the status storage's two companions, built from the
// file's path, the element count, the storage id and the user's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace QETStorage {

// The 32-bit hash over UTF-16 code units: x ^= c; h = ((h << 1) ^ h) + x.
std::uint32_t NameHash(std::u16string_view text) noexcept;

// A path cut the way the runtime's path splitting cuts it, with "/" as the
// only separator and no drive: the directory keeps its separators (leading
// and trailing), the extension runs from the last "." of the last component,
// dot included.  Parts are not limited in length: long parts only make long
// names, which the object naming handles (see UserScope::ObjectFileName).
struct SplitPath {
    std::u16string drive;
    std::u16string directory;
    std::u16string baseName;
    std::u16string extension;
};
SplitPath SplitMediaPath(std::u16string_view path);

struct ShareMemNames {
    std::u16string mutexName;    // "Local\qet_mutex..."
    std::u16string sectionName;  // "Local\qet_storage..."
    // Used by the status storage alone: the builder's liveness marker and the
    // openers' presence object (see IndexPublication.h).
    std::u16string builderName;  // "Local\qet_builder..."
    std::u16string openersName;  // "Local\qet_openers..."
};

// prefix + "%u_%s_%06x_%06llx_%06x" + userName, with "Local\" in front.
std::u16string FormatShareMemName(std::u16string_view prefix, std::uint32_t storageId, std::u16string_view baseName,
                                  std::uint32_t directoryHash, std::int64_t count, std::uint32_t extensionHash,
                                  std::u16string_view userName);

// A non-empty variant names another index of the same file (one built with
// other picture durations, or of another version of the file): variant + "_"
// goes before the base name, so that the two never meet.  The empty variant
// gives the plain names.
ShareMemNames MakeShareMemNames(std::u16string_view path, std::int64_t count, std::uint32_t storageId,
                                std::u16string_view userName, std::u16string_view variant = {});

// The user name that goes into every name (see QETPlatform::CurrentUserName).
const std::u16string& ShareMemUserName();

// The object name inside the user's private scope for a "Local\" name (UTF-8,
// prefix dropped).  Empty for a name outside that scope.
std::string ScopedObjectName(std::u16string_view name);

}  // namespace QETStorage
