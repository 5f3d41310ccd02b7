/*
 * Turns tables of 8-byte elements into Base64 text and back, with one set of templates for both
 * element types and both character widths. Encoding sizes the text first and then fills it;
 * decoding runs DecodeBase64 once for the size and once for the bytes. TextLength is where empty
 * and oversized tables are turned down, so it has to be asked before EncodeInto writes anything.
 */
#include "settings/TableText.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace NM2VSettings {

namespace {

static_assert(sizeof(double) == 8 && sizeof(std::int64_t) == 8);

// Converts 8-byte elements between host order and little-endian, in place.
template <class T>
void ToFromLittleEndian(T* elements, std::size_t count) noexcept {
    // A little-endian host already holds the elements in the byte order of the text.
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t bits;
            std::memcpy(&bits, &elements[i], 8);
            std::uint64_t reversed = 0;
            // Takes the lowest byte off bits and pushes it into reversed, eight times:
            // 0x0102030405060708 becomes 0x0807060504030201.
            for (int b = 0; b < 8; ++b, bits >>= 8) reversed = (reversed << 8) | (bits & 0xFF);
            std::memcpy(&elements[i], &reversed, 8);
        }
    } else {
        (void)elements;
        (void)count;
    }
}

template <class T>
std::optional<std::size_t> TextLength(const QETIndex::IndexTable<T>& table) noexcept {
    const std::uint32_t n = table.Length();
    // The upper limit keeps n * 8 within kMaxEncodeBytes, so the multiplication below cannot wrap.
    if (n == 0 || n > kMaxTableElements) return std::nullopt;
    return EncodedLength(static_cast<std::int32_t>(n * 8));
}

// Encodes the table's bytes in little-endian order into out.
template <class T, class Char>
bool EncodeInto(const QETIndex::IndexTable<T>& table, Char* out) {
    // None of TextLength's checks are repeated here: the table must have passed them, and out must
    // have room for the length it gave.
    const std::uint32_t n = table.Length();
    const auto bytes = static_cast<std::int32_t>(n * 8);
    if constexpr (std::endian::native == std::endian::little) {
        EncodeBase64To(table.Data(), bytes, out);
    } else {
        // The table is const, so its elements are swapped in a copy. This allocation is the only
        // cause of a false result.
        std::vector<T> copy;
        try {
            copy.assign(table.Data(), table.Data() + n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        ToFromLittleEndian(copy.data(), n);
        EncodeBase64To(copy.data(), bytes, out);
    }
    return true;
}

template <class T>
std::optional<std::string> Encode(const QETIndex::IndexTable<T>& table) {
    const auto length = TextLength(table);
    if (!length) return std::nullopt;
    std::string text;
    try {
        text.resize(*length);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!EncodeInto(table, text.data())) return std::nullopt;
    return text;
}

template <class Char, class T>
bool Decode(const Char* text, std::size_t length, QETIndex::IndexTable<T>& table, std::uint32_t maxElements) {
    std::size_t byteCount = 0;
    DecodeBase64(text, length, nullptr, &byteCount);
    // A tail short of 8 bytes is not counted: 20 bytes give 2 elements.
    const std::size_t count = byteCount / 8;
    if (count == 0 || count > maxElements) return false;
    // Decode straight into element storage, rounded up to hold the dropped tail.
    std::unique_ptr<T[]> elements(new (std::nothrow) T[(byteCount + 7) / 8]);
    // For 20 bytes three elements are allocated, which gives the last 4 bytes a place although
    // only two elements are passed on.
    if (!elements) return false;
    std::size_t capacity = byteCount;
    // The table is touched only after the whole text was decoded, so a failure here appends
    // nothing.
    if (!DecodeBase64(text, length, reinterpret_cast<std::uint8_t*>(elements.get()), &capacity)) return false;
    ToFromLittleEndian(elements.get(), count);
    return table.AppendRange(elements.get(), static_cast<std::uint32_t>(count)) == QETPlatform::ErrorCode::None;
}

}  // namespace

std::optional<std::string> EncodeTable(const QETIndex::IndexTable<std::int64_t>& table) { return Encode(table); }
std::optional<std::string> EncodeTable(const QETIndex::IndexTable<double>& table) { return Encode(table); }

std::optional<std::size_t> TableTextLength(const QETIndex::IndexTable<std::int64_t>& table) noexcept {
    return TextLength(table);
}
std::optional<std::size_t> TableTextLength(const QETIndex::IndexTable<double>& table) noexcept {
    return TextLength(table);
}
bool WriteTableText(const QETIndex::IndexTable<std::int64_t>& table, char16_t* out) { return EncodeInto(table, out); }
bool WriteTableText(const QETIndex::IndexTable<double>& table, char16_t* out) { return EncodeInto(table, out); }

// maxElements bounds what this text brings, not the size of the table afterwards: elements already
// in it are not counted.
bool DecodeTable(std::u16string_view text, QETIndex::IndexTable<std::int64_t>& table, std::uint32_t maxElements) {
    return Decode(text.data(), text.size(), table, maxElements);
}
bool DecodeTable(std::u16string_view text, QETIndex::IndexTable<double>& table, std::uint32_t maxElements) {
    return Decode(text.data(), text.size(), table, maxElements);
}
bool DecodeTable(std::string_view text, QETIndex::IndexTable<std::int64_t>& table, std::uint32_t maxElements) {
    return Decode(text.data(), text.size(), table, maxElements);
}
bool DecodeTable(std::string_view text, QETIndex::IndexTable<double>& table, std::uint32_t maxElements) {
    return Decode(text.data(), text.size(), table, maxElements);
}

}  // namespace NM2VSettings
