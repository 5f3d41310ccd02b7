/*
 * Writes and removes the hive keys that describe the type library and its interfaces. Both
 * directions derive the keys from the same descriptions and helpers, so removal looks exactly
 * where registration wrote. The caller owns the hive.
 */
#include "reader/TypeLibRegistration.h"

#include <filesystem>

#include "reader/TypeLibrary.h"

namespace QETReader {

namespace {

std::string Utf8(std::u16string_view text) { return qethive::Utf16ToUtf8(text); }

std::string LibraryKey() { return "TypeLib\\" + qethive::GuidText(LibraryInfo().libid); }

std::string VersionText() {
    const TypeLibraryInfo& lib = LibraryInfo();
    return std::to_string(lib.majorVersion) + "." + std::to_string(lib.minorVersion);
}

}  // namespace

std::string TypeLibPlatformKey() { return sizeof(void*) == 8 ? "linux64" : "linux32"; }

void RegisterTypeLibrary(QETPlatform::RegistryHive& hive, const std::string& modulePath) {
    const TypeLibraryInfo& lib = LibraryInfo();
    const std::string version = LibraryKey() + "\\" + VersionText();
    hive.SetValue(version, "", Utf8(lib.doc));
    hive.SetValue(version + "\\FLAGS", "", "0");
    hive.SetValue(version + "\\0\\" + TypeLibPlatformKey(), "", modulePath);
    // For "/opt/qet/lib.so" this stores "/opt/qet"; a bare file name gives an empty string.
    hive.SetValue(version + "\\HELPDIR", "", std::filesystem::path(modulePath).parent_path().string());
    for (TypeId type : LibraryInterfaces()) {
        // LibraryInterfaces lists only ids that TypeInfoOf knows, so the pointer needs no check.
        const TypeDescription& d = TypeInfoOf(type)->Description();
        const std::string key = "Interface\\" + qethive::GuidText(d.guid);
        hive.SetValue(key, "", Utf8(d.name));
        hive.SetValue(key + "\\TypeLib", "", qethive::GuidText(lib.libid));
        hive.SetValue(key + "\\TypeLib", "Version", VersionText());
    }
}

void UnregisterTypeLibrary(QETPlatform::RegistryHive& hive) {
    const std::string libKey = LibraryKey();
    hive.DeleteTree(libKey + "\\" + VersionText());
    // Runs after the version's tree is gone: another version still registered leaves a subkey, and
    // the library key then stays.
    if (hive.KeyExists(libKey) && hive.SubKeys(libKey).empty()) hive.DeleteTree(libKey);
    // Only the interface keys that point at this library.
    const std::string libid = qethive::GuidText(LibraryInfo().libid);
    for (TypeId type : LibraryInterfaces()) {
        const std::string key = "Interface\\" + qethive::GuidText(TypeInfoOf(type)->Description().guid);
        // A missing value gives null and the key is left alone. Letter case is ignored because
        // GUID digits may be stored in either case.
        const std::string* owner = hive.Value(key + "\\TypeLib", "");
        if (owner && qethive::NoCaseEqual(*owner, libid)) hive.DeleteTree(key);
    }
}

}  // namespace QETReader
