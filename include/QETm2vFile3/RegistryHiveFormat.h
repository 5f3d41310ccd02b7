// The per-user registration hive: where it lives and how it is written.  The
// library's registration writes it; the library's ProgID look-ups and
// host-side creation (HostCreate.h) read it.  Header-only, so that a host
// that loads the library with dlopen can read it before loading anything.
//
// Location: $QET_REGISTRY_HIVE when set and not empty; otherwise
// $XDG_DATA_HOME/QETm2vFile3/registry.txt when XDG_DATA_HOME is an absolute
// path; otherwise ~/.local/share/QETm2vFile3/registry.txt.
//
// Format (UTF-8 text, one item per line):
//
//   ; QETm2vFile3 registry hive, format 1
//   [CLSID\{EEECE72A-5034-4128-8F00-B7A536AB03AF}]
//   @="Cm2vFile3 Object"
//   "AppID"="{CD9EDAC3-9B4D-4332-B93B-BF8E4D23645A}"
//
// - "[path]" starts a key.  The path is relative to HKEY_CLASSES_ROOT, names
//   joined by backslashes, no name empty; every key is listed, parents too.
// - Below a key, each line is one string value: @="data" for the unnamed
//   (default) value, "name"="data" for a named one.  Inside the quotes \\ is
//   a backslash, \" a quote, \n a line feed and \r a carriage return.
// - Blank lines and lines starting with ';' are ignored.
// - Key and value names compare without regard to ASCII letter case, as the
//   Windows registry compares them; a name keeps the spelling it was created
//   with.  Writers sort keys and values by name, so equal contents give equal
//   files.
// - Writers replace the file atomically (a temporary file, then rename) while
//   holding an flock(2) on "<hive>.lock"; readers take no lock.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ComBase.h"
#include "TextForms.h"

namespace qethive {

inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        const std::size_t n = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
            const unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

inline bool NoCaseEqual(std::string_view a, std::string_view b) { return !NoCaseLess()(a, b) && !NoCaseLess()(b, a); }

using ValueMap = std::map<std::string, std::string, NoCaseLess>;  // "" names the unnamed value
using KeyMap = std::map<std::string, ValueMap, NoCaseLess>;       // full path -> values

inline constexpr const char* kHiveHeader = "; QETm2vFile3 registry hive, format 1";

inline std::string DefaultHivePath() {
    const char* explicitPath = std::getenv("QET_REGISTRY_HIVE");
    if (explicitPath && *explicitPath) return explicitPath;
    const std::string tail = "/QETm2vFile3/registry.txt";
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return dataHome + tail;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return home + "/.local/share" + tail;
}

// A well-formed key path: names separated by single backslashes, none empty,
// no line breaks.
inline bool ValidKeyPath(std::string_view path) {
    if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\n' || path[i] == '\r') return false;
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') return false;
    }
    return true;
}

inline std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + '"';
}

// Reads a quoted string at text[*pos]; leaves *pos after the closing quote.
inline bool Unquote(std::string_view text, std::size_t* pos, std::string* out) {
    std::size_t i = *pos;
    if (i >= text.size() || text[i] != '"') return false;
    std::string value;
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            *pos = i + 1;
            *out = std::move(value);
            return true;
        }
        if (c == '\\') {
            if (++i >= text.size()) return false;
            switch (text[i]) {
                case '\\':
                    value += '\\';
                    break;
                case '"':
                    value += '"';
                    break;
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                default:
                    return false;
            }
        } else {
            value += c;
        }
    }
    return false;
}

inline std::string FormatHive(const KeyMap& keys) {
    std::string out = std::string(kHiveHeader) + "\n; Keys under HKEY_CLASSES_ROOT; @ is a key's unnamed value.\n";
    for (const auto& [path, values] : keys) {
        out += "\n[" + path + "]\n";
        for (const auto& [name, data] : values)
            out += (name.empty() ? std::string("@") : Quote(name)) + "=" + Quote(data) + "\n";
    }
    return out;
}

// False, with a message naming the line, when text is not a hive.
inline bool ParseHive(std::string_view text, KeyMap* keys, std::string* error) {
    KeyMap result;
    ValueMap* current = nullptr;
    std::size_t lineNumber = 0;
    auto fail = [&](const char* what) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == ';') continue;
        line.remove_prefix(first);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a key line must end with ]");
            std::string_view path = line.substr(1, line.size() - 2);
            if (!ValidKeyPath(path)) return fail("bad key path");
            current = &result[std::string(path)];
            continue;
        }
        if (!current) return fail("a value before the first key");
        std::string name;
        std::size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else if (!Unquote(line, &pos, &name) || name.empty()) {
            return fail("a value line must start with @ or a quoted name");
        }
        if (pos >= line.size() || line[pos] != '=') return fail("= expected after the value name");
        ++pos;
        std::string data;
        if (!Unquote(line, &pos, &data) || pos != line.size()) return fail("the data must be one quoted string");
        (*current)[name] = std::move(data);
    }
    *keys = std::move(result);
    return true;
}

// A missing file is an empty hive.
inline bool ReadHiveFile(const std::string& path, KeyMap* keys, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        keys->clear();
        return true;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    return ParseHive(text.str(), keys, error);
}

inline const std::string* FindValue(const KeyMap& keys, std::string_view key, std::string_view name) {
    auto k = keys.find(key);
    if (k == keys.end()) return nullptr;
    auto v = k->second.find(name);
    return v == k->second.end() ? nullptr : &v->second;
}

// ---- text forms -------------------------------------------------------------

using qettext::GuidText;
using qettext::ParseGuid;
using qettext::Utf16ToUtf8;
using qettext::Utf8ToUtf16;

}  // namespace qethive
