#include "settings/DocumentText.h"

namespace NM2VSettings {

namespace {

inline bool IsHighSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// Bytes of the UTF-8 form, or a little more: a surrogate pair counts 6, not 4.
std::size_t Utf8LengthBound(std::u16string_view text) noexcept {
    std::size_t length = text.size();
    for (char16_t c : text) length += std::size_t(c >= 0x80) + std::size_t(c >= 0x800);
    return length;
}

}  // namespace

std::string DocumentUtf8(std::u16string_view text) {
    std::string out;
    out.resize(Utf8LengthBound(text));
    char* p = out.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Runs of ASCII, eight at a time.
        while (i + 8 <= n) {
            char16_t any = 0;
            for (std::size_t k = 0; k < 8; ++k) any |= text[i + k];
            if (any >= 0x80) break;
            for (std::size_t k = 0; k < 8; ++k) p[k] = static_cast<char>(text[i + k]);
            p += 8;
            i += 8;
        }
        if (i >= n) break;
        char32_t c = text[i];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
            continue;
        }
        if (IsHighSurrogate(text[i]) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    // Only a few surrogate pairs ever make the bound overshoot; the rest of
    // the room is given back so the copy costs its own size.
    if (out.capacity() > out.size() + out.size() / 64 + 64) out.shrink_to_fit();
    return out;
}

}  // namespace NM2VSettings
