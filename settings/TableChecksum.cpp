/*
 * Hashes index tables and turns their combined checksum into text and back. Only the digests of
 * the tables enter the checksum, so one gathered while a table is decoded serves as well as one
 * taken from the finished table.
 */
#include "settings/TableChecksum.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/Hash64.h"

namespace NM2VSettings {

namespace {

template <class T>
TableDigest Digest(const QETIndex::IndexTable<T>& table) noexcept {
    QETPlatform::Hash64 hash;
    for (std::uint32_t i = 0; i < table.Length(); ++i) {
        std::uint64_t bits = 0;
        // The bit pattern is hashed, not the value: 0.0 and -0.0 give different words.
        std::memcpy(&bits, &table[i], 8);
        hash.Word(bits);
    }
    return {table.Length(), hash.Value()};
}

}  // namespace

TableDigest DigestOf(const QETIndex::IndexTable<std::int64_t>& table) noexcept { return Digest(table); }
TableDigest DigestOf(const QETIndex::IndexTable<double>& table) noexcept { return Digest(table); }

std::uint64_t TablesChecksum(const TableDigest& seek, const TableDigest& pts, const TableDigest& offsets,
                             const TableDigest* numbers) noexcept {
    QETPlatform::Hash64 hash;
    for (const TableDigest* d : {&seek, &pts, &offsets, numbers}) {
        // An absent table adds no words, unlike an empty one, whose zero count is still hashed.
        if (!d) continue;
        hash.Word(d->count);
        hash.Word(d->hash);
    }
    return hash.Value();
}

std::string FormatChecksum(std::uint64_t checksum) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, checksum);
    return text;
}

std::optional<std::uint64_t> ParseChecksum(std::string_view text) {
    std::uint64_t value = 0;
    // from_chars would take fewer digits, so the length is tested first: 255 has to come as
    // 00000000000000ff.
    if (text.size() != 16) return std::nullopt;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace NM2VSettings
