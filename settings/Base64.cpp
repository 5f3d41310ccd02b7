/*
 * Converts between bytes and Base64 text, in char and char16_t forms that share the same
 * templates. Encoding sizes the text with EncodedLength first and then fills it without further
 * bounds checks, so that formula and EncodeInto must change together. Decoding runs through
 * DecodeGroups, which either writes or just counts; DecodeText calls it once for each purpose.
 * Allocation failures become an empty optional instead of an exception.
 */
#include "settings/Base64.h"

#include <array>
#include <new>

namespace NM2VSettings {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 19;

// Inverts the alphabet at compile time. Characters outside it map to -1, whose sign bit the
// decoder tests.
constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr std::array<std::int8_t, 256> kDecode = MakeDecodeTable();

inline int SixBits(char c) noexcept { return kDecode[static_cast<unsigned char>(c)]; }
// The range test comes before the lookup: U+0141 would otherwise index entry 321 of a 256-entry
// table.
inline int SixBits(char16_t c) noexcept { return c < 0x80 ? kDecode[c] : -1; }

template <class Char>
bool DecodeGroups(const Char* text, std::size_t length, std::uint8_t* output, std::size_t* capacity) noexcept {
    // A null output starts in the overflow state, so nothing is written while the byte count still
    // grows.
    const std::size_t limit = output ? *capacity : 0;
    std::size_t written = 0;
    bool overflow = output == nullptr;
    std::size_t p = 0;
    while (p < length && text[p] != 0) {
        // Four alphabet characters in a row, the common case, make a whole group.
        if (length - p >= 4) {
            const int a = SixBits(text[p]), b = SixBits(text[p + 1]), c = SixBits(text[p + 2]),
                      d = SixBits(text[p + 3]);
            // A single -1 makes the combined value negative, so one test covers all four. On
            // failure p has not moved, and the slower loop below rereads the same characters.
            if ((a | b | c | d) >= 0) {
                p += 4;
                // Overflow is never cleared: a later, shorter group that would fit must not be
                // written after a gap.
                if (!overflow && written + 3 > limit) overflow = true;
                if (!overflow) {
                    output[written] = static_cast<std::uint8_t>((a << 2) | (b >> 4));
                    output[written + 1] = static_cast<std::uint8_t>((b << 4) | (c >> 2));
                    output[written + 2] = static_cast<std::uint8_t>((c << 6) | d);
                }
                written += 3;
                continue;
            }
        }
        // Gathers up to four alphabet characters, skipping line breaks, padding and other
        // characters. Every pass consumes input, so the outer loop ends.
        std::uint32_t value = 0;
        int collected = 0;
        while (collected < 4 && p < length) {
            const int v = SixBits(text[p++]);
            if (v >= 0) {
                value = (value << 6) | static_cast<std::uint32_t>(v);
                ++collected;
            }
        }
        const int bits = collected * 6;
        const std::size_t k = static_cast<std::size_t>(bits / 8);
        if (!overflow && written + k > limit) overflow = true;
        // Aligns a partial group to the top of 24 bits. "TQ==" collects 19 and 16, giving 1232
        // from 12 bits; k is 1, and shifting by 12 gives 0x4D0000, so the byte is 0x4D. A lone
        // character has 6 bits and yields nothing.
        value <<= (24 - bits);
        if (!overflow) {
            for (std::size_t i = 0; i < k; ++i) output[written + i] = static_cast<std::uint8_t>(value >> (16 - 8 * i));
        }
        written += k;
    }
    *capacity = written;
    return !overflow;
}

template <class Char>
std::optional<std::vector<std::uint8_t>> DecodeText(const Char* text, std::size_t length) {
    std::size_t count = 0;
    DecodeGroups(text, length, nullptr, &count);
    // An empty vector's data() may be null, which the second pass would take for counting and
    // report as a failure.
    if (count == 0) return std::vector<std::uint8_t>{};
    try {
        std::vector<std::uint8_t> bytes(count);
        std::size_t capacity = count;
        if (!DecodeGroups(text, length, bytes.data(), &capacity)) return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Needs a positive length and room for EncodedLength characters; no terminating NUL is written.
template <class Char>
void EncodeInto(const void* bytes, std::int32_t length, Char* out) noexcept {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    const std::size_t groups = static_cast<std::size_t>(length) / 3;
    int onLine = 0;
    for (std::size_t g = 0; g < groups; ++g, in += 3) {
        const std::uint32_t v = (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
        *out++ = static_cast<Char>(kAlphabet[v >> 18]);
        *out++ = static_cast<Char>(kAlphabet[(v >> 12) & 63]);
        *out++ = static_cast<Char>(kAlphabet[(v >> 6) & 63]);
        *out++ = static_cast<Char>(kAlphabet[v & 63]);
        // The break follows every full line, even the last: 57 bytes give 76 characters plus 2. A
        // padded tail gets no break after it.
        if (++onLine == kGroupsPerLine) {
            *out++ = '\r';
            *out++ = '\n';
            onLine = 0;
        }
    }
    // One leftover byte needs two characters and two pads, two need three and one pad; unused low
    // bits are zero. The byte 0x4D becomes "TQ==".
    switch (length % 3) {
        case 1: {
            const std::uint32_t v = std::uint32_t(in[0]) << 16;
            *out++ = static_cast<Char>(kAlphabet[v >> 18]);
            *out++ = static_cast<Char>(kAlphabet[(v >> 12) & 63]);
            *out++ = '=';
            *out++ = '=';
            break;
        }
        case 2: {
            const std::uint32_t v = (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8);
            *out++ = static_cast<Char>(kAlphabet[v >> 18]);
            *out++ = static_cast<Char>(kAlphabet[(v >> 12) & 63]);
            *out++ = static_cast<Char>(kAlphabet[(v >> 6) & 63]);
            *out++ = '=';
            break;
        }
        default:
            break;
    }
}

}  // namespace

std::size_t EncodedLength(std::int32_t length) noexcept {
    const std::size_t n = static_cast<std::size_t>(length);
    const std::size_t groups = n / 3;
    // For 58 bytes: 19 groups give 76, one line break 2 and the tail 4, so 82.
    return groups * 4 + (groups / kGroupsPerLine) * 2 + (n % 3 ? 4 : 0);
}

void EncodeBase64To(const void* bytes, std::int32_t length, char* out) noexcept { EncodeInto(bytes, length, out); }
void EncodeBase64To(const void* bytes, std::int32_t length, char16_t* out) noexcept { EncodeInto(bytes, length, out); }

std::optional<std::string> EncodeBase64(const void* bytes, std::int32_t length) {
    // Must precede EncodedLength, where a negative length would turn into a huge unsigned size.
    if (!bytes || length <= 0 || length > kMaxEncodeBytes) return std::nullopt;
    std::string text;
    try {
        text.resize(EncodedLength(length));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    EncodeBase64To(bytes, length, text.data());
    return text;
}

bool DecodeBase64(const char* text, std::size_t textLength, std::uint8_t* output, std::size_t* capacity) noexcept {
    if (!capacity) return false;
    // Null text counts as empty: *capacity becomes 0, and the result is true if output is not
    // null.
    if (!text) textLength = 0;
    return DecodeGroups(text, textLength, output, capacity);
}

bool DecodeBase64(const char16_t* text, std::size_t textLength, std::uint8_t* output, std::size_t* capacity) noexcept {
    if (!capacity) return false;
    if (!text) textLength = 0;
    return DecodeGroups(text, textLength, output, capacity);
}

std::optional<std::vector<std::uint8_t>> DecodeBase64Text(std::u16string_view text) {
    return DecodeText(text.data(), text.size());
}

std::optional<std::vector<std::uint8_t>> DecodeBase64Text(std::string_view text) {
    return DecodeText(text.data(), text.size());
}

}  // namespace NM2VSettings
