/*
 * Holds the hive as an in-memory map from full key path to values, loaded whole and written back
 * whole. OpenForEdit takes the writer lock and then loads; the edits change only the map until
 * Commit replaces the file. Readers take no lock and rely on Commit's rename to show them either
 * the old file or the new one.
 */
#include "platform/RegistryHive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/Flock.h"

namespace QETPlatform {

namespace {

HRESULT ErrnoResult(int error, HRESULT otherwise) {
    return error == EACCES || error == EPERM || error == EROFS ? E_ACCESSDENIED : otherwise;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // A write may take only part of the data, so the loop goes on with what is left.
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// True when child is a direct or deeper subkey of parent.
bool IsBelow(std::string_view child, std::string_view parent) {
    // The backslash test keeps siblings apart: "CLSID\A" is below "CLSID", but "CLSIDX" is not.
    return child.size() > parent.size() + 1 && child[parent.size()] == '\\' &&
           qethive::NoCaseEqual(child.substr(0, parent.size()), parent);
}

}  // namespace

HRESULT RegistryHive::OpenForRead(const std::string& path, RegistryHive* out) {
    out->path_ = path;
    // Drops any earlier edit lock, so a hive opened for reading cannot be committed.
    out->writerLock_.Reset();
    return qethive::ReadHiveFile(path, &out->keys_, nullptr) ? S_OK : REGDB_E_READREGDB;
}

HRESULT RegistryHive::OpenForEdit(const std::string& path, RegistryHive* out) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return ErrnoResult(ec.value(), REGDB_E_WRITEREGDB);
    // The lock lives in a file of its own because Commit replaces the hive file, and a lock on the
    // replaced file would no longer exclude anyone.
    UniqueFd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.Valid()) return ErrnoResult(errno, REGDB_E_WRITEREGDB);
    if (Flock(lock.Get(), LOCK_EX) != 0) return REGDB_E_WRITEREGDB;
    // Loaded only once the lock is held, so the edits build on the last writer's result. The lock
    // is stored afterwards because OpenForRead resets that member.
    HRESULT hr = OpenForRead(path, out);
    if (FAILED(hr)) return hr;
    out->writerLock_ = std::move(lock);
    return S_OK;
}

bool RegistryHive::KeyExists(std::string_view key) const { return keys_.find(key) != keys_.end(); }

const std::string* RegistryHive::Value(std::string_view key, std::string_view name) const {
    return qethive::FindValue(keys_, key, name);
}

std::vector<std::string> RegistryHive::SubKeys(std::string_view key) const {
    std::vector<std::string> names;
    for (const auto& [path, values] : keys_) {
        if (!IsBelow(path, key)) continue;
        std::string_view rest = std::string_view(path).substr(key.size() + 1);
        // Only direct children: for key "A", the path "A\B" gives "B", while "A\B\C" leaves "B\C"
        // and is skipped.
        if (rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
    }
    return names;
}

bool RegistryHive::CreateKey(std::string_view key) {
    if (!qethive::ValidKeyPath(key)) return false;
    // Adds the missing ancestors too: "A\B\C" creates "A" and "A\B" first. Existing keys keep
    // their values.
    for (std::size_t at = key.find('\\'); at != std::string_view::npos; at = key.find('\\', at + 1))
        keys_.try_emplace(std::string(key.substr(0, at)));
    keys_.try_emplace(std::string(key));
    return true;
}

bool RegistryHive::SetValue(std::string_view key, std::string_view name, std::string_view data) {
    if (!CreateKey(key)) return false;
    // The find cannot miss, as CreateKey has just ensured the key.
    keys_.find(key)->second[std::string(name)] = std::string(data);
    return true;
}

void RegistryHive::DeleteTree(std::string_view key) {
    for (auto it = keys_.begin(); it != keys_.end();) {
        // A key that does not exist matches nothing, which is not an error.
        if (qethive::NoCaseEqual(it->first, key) || IsBelow(it->first, key))
            it = keys_.erase(it);
        else
            ++it;
    }
}

HRESULT RegistryHive::Commit() {
    if (!writerLock_.Valid()) return E_UNEXPECTED;
    const std::string text = qethive::FormatHive(keys_);
    // Placed beside the target, so that the rename stays within one file system and is atomic.
    std::string temp = path_ + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.Valid()) return ErrnoResult(errno, REGDB_E_WRITEREGDB);
    // mkostemp creates the file for its owner only, hence the fchmod. Syncing before the rename
    // keeps a crash from leaving the hive's name on unwritten data.
    bool ok = ::fchmod(fd.Get(), 0644) == 0 && WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0;
    // Saved before the close, which may change errno.
    const int writeError = errno;
    fd.Reset();
    if (!ok || ::rename(temp.c_str(), path_.c_str()) != 0) {
        const int error = ok ? errno : writeError;
        ::unlink(temp.c_str());
        return ErrnoResult(error, REGDB_E_WRITEREGDB);
    }
    // The writer lock stays held, so the same object can be edited and committed again.
    return S_OK;
}

}  // namespace QETPlatform
