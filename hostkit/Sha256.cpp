/*
 * Hashes a byte range in one pass through libavutil and returns the digest as text.
 */
#include "hostkit/Sha256.h"

#include <cstdint>

extern "C" {
#include <libavutil/hash.h>
}

namespace QETHostKit {

std::string Sha256Hex(std::string_view bytes) {
    AVHashContext* context = nullptr;
    if (av_hash_alloc(&context, "SHA256") < 0 || !context) return {};
    av_hash_init(context);
    av_hash_update(context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Two digits for each of 32 digest bytes, plus the NUL that ends the returned string.
    std::uint8_t hex[2 * 32 + 1] = {};
    av_hash_final_hex(context, hex, sizeof hex);
    av_hash_freep(&context);
    return std::string(reinterpret_cast<const char*>(hex));
}

}  // namespace QETHostKit
