// Base64 (RFC 4648 alphabet, "=" padding) with the document's line layout:
// a carriage return and line feed after every 76 characters of whole groups.
// The decoder is tolerant: anything outside the alphabet is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace NM2VSettings {

// Four times the length must fit a signed 32-bit count.
constexpr std::int32_t kMaxEncodeBytes = 536'870'911;

// Characters EncodeBase64 writes for length bytes (length in 1..kMaxEncodeBytes).
std::size_t EncodedLength(std::int32_t length) noexcept;

// Fails when bytes is null, length <= 0, length > kMaxEncodeBytes or memory runs out.
std::optional<std::string> EncodeBase64(const void* bytes, std::int32_t length);

// The same text written to out, which holds EncodedLength(length) characters
// (length in 1..kMaxEncodeBytes, checked by the caller).
void EncodeBase64To(const void* bytes, std::int32_t length, char* out) noexcept;
void EncodeBase64To(const void* bytes, std::int32_t length, char16_t* out) noexcept;

// Decodes into output, writing at most *capacity bytes; *capacity then holds
// the number of bytes the text decodes to, whether or not they fitted.  False
// when output is null or the bytes did not fit.  Decoding ends at the end of
// the text or at a NUL where a new group would begin.  UTF-16 characters
// outside ASCII are never alphabet characters.
bool DecodeBase64(const char* text, std::size_t textLength, std::uint8_t* output, std::size_t* capacity) noexcept;
bool DecodeBase64(const char16_t* text, std::size_t textLength, std::uint8_t* output, std::size_t* capacity) noexcept;

// Counts, then decodes into one buffer of that size.  Empty on failure (a
// text that decodes to nothing gives an empty vector, not a failure).
std::optional<std::vector<std::uint8_t>> DecodeBase64Text(std::u16string_view text);
std::optional<std::vector<std::uint8_t>> DecodeBase64Text(std::string_view text);

}  // namespace NM2VSettings
