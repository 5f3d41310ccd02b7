/*
 * Walks a script's key tree and replays it on a hive, either creating or deleting. Apply and
 * Remove both go from parent to child and build each path with KeyPath, which expands the
 * placeholders. The first failure stops the walk and is handed up unchanged. Edits already made
 * stay in the hive object, and nothing here commits it, so the caller decides whether they reach
 * the disk.
 */
#include "platform/Registrar.h"

#include <algorithm>

namespace QETPlatform {

namespace {

std::optional<std::string> KeyPath(const std::string& parent, const ScriptKey& key, const Placeholders& placeholders) {
    std::optional<std::string> name = ExpandPlaceholders(key.name, placeholders);
    // Checked after expansion, so that a replacement text cannot smuggle in a further key level or
    // leave the name empty.
    if (!name || name->empty() || name->find('\\') != std::string::npos) return std::nullopt;
    return parent.empty() ? *name : parent + "\\" + *name;
}

HRESULT Apply(RegistryHive& hive, const std::string& parent, const ScriptKey& key, const Placeholders& placeholders) {
    std::optional<std::string> path = KeyPath(parent, key, placeholders);
    if (!path) return E_INVALIDARG;
    // Must precede CreateKey, or the new key would be deleted along with the old contents.
    if (key.mark == KeyMark::ReplacedWhole) hive.DeleteTree(*path);
    if (!hive.CreateKey(*path)) return E_INVALIDARG;
    for (const ScriptValue& v : key.values) {
        std::optional<std::string> name = ExpandPlaceholders(v.name, placeholders);
        std::optional<std::string> data = ExpandPlaceholders(v.data, placeholders);
        if (!name || !data || !hive.SetValue(*path, *name, *data)) return E_INVALIDARG;
    }
    // Subkeys come after the key's own values, each with this key's full path as its parent.
    for (const ScriptKey& sub : key.subkeys) {
        HRESULT hr = Apply(hive, *path, sub, placeholders);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT Remove(RegistryHive& hive, const std::string& parent, const ScriptKey& key, const Placeholders& placeholders) {
    std::optional<std::string> path = KeyPath(parent, key, placeholders);
    if (!path) return E_INVALIDARG;
    // ReplacedWhole is treated like None here. The whole tree goes, including subkeys the script
    // does not list, whose names are therefore never expanded.
    if (key.mark != KeyMark::Kept) {
        hive.DeleteTree(*path);
        return S_OK;
    }
    // A kept key also keeps its values; only its listed subkeys are visited.
    for (const ScriptKey& sub : key.subkeys) {
        HRESULT hr = Remove(hive, *path, sub, placeholders);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

// Scans once from left to right. With X standing for "lib", "%X%,5%%" becomes "lib,5%". Names
// match without regard to case, and the first match in the list wins.
std::optional<std::string> ExpandPlaceholders(std::string_view text, const Placeholders& placeholders) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const std::size_t close = text.find('%', i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view name = text.substr(i + 1, close - i - 1);
        if (name.empty()) {
            out += '%';
        } else {
            const auto found = std::find_if(placeholders.begin(), placeholders.end(),
                                            [&](const auto& p) { return qethive::NoCaseEqual(p.first, name); });
            if (found == placeholders.end()) return std::nullopt;
            // Inserted text is not scanned again, so a percent sign inside a replacement is kept
            // literally.
            out += found->second;
        }
        i = close;
    }
    return out;
}

HRESULT ApplyScript(RegistryHive& hive, const std::vector<ScriptKey>& roots, const Placeholders& placeholders) {
    for (const ScriptKey& key : roots) {
        HRESULT hr = Apply(hive, "", key, placeholders);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT RemoveScript(RegistryHive& hive, const std::vector<ScriptKey>& roots, const Placeholders& placeholders) {
    for (const ScriptKey& key : roots) {
        HRESULT hr = Remove(hive, "", key, placeholders);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace QETPlatform
