// The bytes of one cache file: a header line that names the entry and says
// how long the payload is, then the payload.  A file renamed to another
// entry's name, cut short or grown is told from a good one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace QETHostKit {

// "qetm2v-cache 1 NAME LENGTH\n" followed by payload.
std::string CacheEntryText(std::string_view name, std::string_view payload);

// The payload, when bytes are an entry of that name; nothing otherwise.
std::optional<std::string_view> CacheEntryPayload(std::string_view bytes, std::string_view name);

}  // namespace QETHostKit
