/*
 * Puts a payload behind one header line and gives it back only when name and length both match.
 * Name "ab" with payload "xyz" becomes "qetm2v-cache 1 ab 3", a newline, then "xyz".
 */
#include "hostkit/CacheEntryText.h"

#include <charconv>

namespace QETHostKit {

namespace {

constexpr std::string_view kMagic = "qetm2v-cache 1 ";

}  // namespace

std::string CacheEntryText(std::string_view name, std::string_view payload) {
    std::string text;
    text.reserve(kMagic.size() + name.size() + 24 + payload.size());
    text.append(kMagic).append(name).append(" ").append(std::to_string(payload.size())).append("\n");
    text.append(payload);
    return text;
}

// The result is a view into bytes, which must outlive it.
std::optional<std::string_view> CacheEntryPayload(std::string_view bytes, std::string_view name) {
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string_view::npos) return std::nullopt;
    std::string_view header = bytes.substr(0, lineEnd);
    if (header.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    header.remove_prefix(kMagic.size());
    // The space required after the name keeps "ab" from matching an entry for "abc".
    if (header.substr(0, name.size()) != name || header.size() <= name.size() || header[name.size()] != ' ')
        return std::nullopt;
    header.remove_prefix(name.size() + 1);
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), length);
    // Digits must fill the rest of the line: "3x" or an empty length is refused.
    if (error != std::errc() || end != header.data() + header.size()) return std::nullopt;
    const std::string_view payload = bytes.substr(lineEnd + 1);
    if (payload.size() != length) return std::nullopt;
    return payload;
}

}  // namespace QETHostKit
