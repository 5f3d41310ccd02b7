// The per-user registration hive (format and location: QETm2vFile3/RegistryHiveFormat.h)
// as an editable set of keys.  An edit holds the hive's writer lock from
// OpenForEdit until the object goes, and Commit replaces the file atomically,
// so concurrent registrations never lose each other's keys and readers never
// see half a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QETm2vFile3/RegistryHiveFormat.h"
#include "platform/UniqueFd.h"

namespace QETPlatform {

class RegistryHive {
public:
    // Reads the hive for look-ups; a missing file is an empty hive.
    // REGDB_E_READREGDB when the file cannot be read or parsed.
    static HRESULT OpenForRead(const std::string& path, RegistryHive* out);
    // Takes the writer lock (creating the hive's folder), then reads.  A hive
    // that does not parse is not edited: REGDB_E_READREGDB.
    static HRESULT OpenForEdit(const std::string& path, RegistryHive* out);

    const std::string& Path() const { return path_; }
    const qethive::KeyMap& Keys() const { return keys_; }

    bool KeyExists(std::string_view key) const;
    // Null when the key or the value does not exist; name "" is the unnamed value.
    const std::string* Value(std::string_view key, std::string_view name) const;
    // The names of the direct subkeys of key.
    std::vector<std::string> SubKeys(std::string_view key) const;

    // Creates key and every missing parent.  False for a malformed path.
    bool CreateKey(std::string_view key);
    // Creates the key as needed.
    bool SetValue(std::string_view key, std::string_view name, std::string_view data);
    // Deletes key with all its subkeys; nothing when it does not exist.
    void DeleteTree(std::string_view key);

    // Writes the keys back: a temporary file in the same folder, flushed,
    // then renamed over the hive.  Only for an edit.
    HRESULT Commit();

private:
    std::string path_;
    qethive::KeyMap keys_;
    UniqueFd writerLock_;
};

}  // namespace QETPlatform
