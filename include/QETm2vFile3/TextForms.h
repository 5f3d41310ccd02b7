// Text forms shared by the library, its tool and hosts: UTF-8 <-> UTF-16 and
// the registry form of identifiers.  Header-only, so that hosts and the tool
// that only load the library use the very same conversions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ComBase.h"

namespace qettext {

namespace detail {

inline bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace detail

// Lossless for every valid UTF-16 string; an unpaired surrogate is kept as
// its three-byte generalised form, so that distinct file names stay distinct.
inline std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (detail::IsHighSurrogate(c) && i + 1 < text.size() && detail::IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        detail::AppendUtf8(out, c);
    }
    return out;
}

namespace detail {

// The UTF-16 units of text, one at a time, to emit (see Utf8ToUtf16).
template <class Emit>
void DecodeUtf8(std::string_view text, Emit&& emit) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int extra;
        char32_t cp;
        char32_t min;
        if (b < 0x80) {
            emit(static_cast<char16_t>(b));
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            emit(u'\uFFFD');
            ++i;
            continue;
        }
        bool ok = i + static_cast<std::size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char cb = s[i + k];
            if ((cb & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cb & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF) {
            emit(u'\uFFFD');
            ++i;
            continue;
        }
        if (cp < 0x10000) {
            emit(static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
}

}  // namespace detail

// Each byte of a malformed, truncated or overlong sequence becomes U+FFFD;
// the generalised form of a surrogate comes back as that surrogate.
inline std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    detail::DecodeUtf8(text, [&out](char16_t c) { out += c; });
    return out;
}

// The length of Utf8ToUtf16(text), and the same units written to out (room
// for that many): a host can fill a string of its own without a copy between.
inline std::size_t Utf16Length(std::string_view text) {
    std::size_t n = 0;
    detail::DecodeUtf8(text, [&n](char16_t) { ++n; });
    return n;
}
inline void Utf8ToUtf16(std::string_view text, char16_t* out) {
    detail::DecodeUtf8(text, [&out](char16_t c) { *out++ = c; });
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case hex.
inline std::string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// The form GuidText writes, hex digits in either case; nothing before or after.
inline bool ParseGuid(std::string_view text, GUID* out) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
    auto hex = [&](std::size_t at, std::size_t digits, std::uint64_t* value) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const int d = detail::HexDigit(text[at + i]);
            if (d < 0) return false;
            v = (v << 4) | static_cast<std::uint64_t>(d);
        }
        *value = v;
        return true;
    };
    GUID g{};
    std::uint64_t v = 0;
    if (!hex(1, 8, &v)) return false;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!hex(10, 4, &v)) return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!hex(15, 4, &v)) return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    constexpr std::size_t at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!hex(at[i], 2, &v)) return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    *out = g;
    return true;
}

}  // namespace qettext
