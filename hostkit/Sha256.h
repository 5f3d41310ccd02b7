// SHA-256 in lower-case hex, by libavutil's hash, for names and keys that
// must not be guessed from or collide with what they stand for.
#pragma once

#include <string>
#include <string_view>

namespace QETHostKit {

// 64 hex digits; "" when libavutil has no memory for the hash.
std::string Sha256Hex(std::string_view bytes);

}  // namespace QETHostKit
