// Registry scripts and the registrar that applies them to the hive, with the
// usual rules: on registration every key of the script is created and its
// values set, a key marked ReplacedWhole being deleted with its subkeys
// first; on unregistration every key is deleted with its subkeys, except the
// keys marked Kept, which stay while their listed subkeys are still removed.
// Names and data may hold %NAME% placeholders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/RegistryHive.h"

namespace QETPlatform {

enum class KeyMark { None, Kept, ReplacedWhole };

struct ScriptValue {
    std::string name;  // "" for the unnamed value
    std::string data;
};

struct ScriptKey {
    std::string name;
    KeyMark mark = KeyMark::None;
    std::vector<ScriptValue> values;
    std::vector<ScriptKey> subkeys;
};

// Placeholder name (without the percent signs) -> replacement.
using Placeholders = std::vector<std::pair<std::string, std::string>>;

// Replaces every %NAME%; "%%" stands for one percent sign.  Nothing for an
// unknown or unterminated placeholder.
std::optional<std::string> ExpandPlaceholders(std::string_view text, const Placeholders& placeholders);

// Both return S_OK, or E_INVALIDARG (an unknown placeholder or a malformed
// key name) having applied the keys before the faulty one.
HRESULT ApplyScript(RegistryHive& hive, const std::vector<ScriptKey>& roots, const Placeholders& placeholders);
HRESULT RemoveScript(RegistryHive& hive, const std::vector<ScriptKey>& roots, const Placeholders& placeholders);

}  // namespace QETPlatform
