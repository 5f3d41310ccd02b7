// The checksum of an index's tables that the settings document carries: a
// hash of each table (Hash64 over its elements' 64-bit patterns, in order)
// with its element count, combined in the order seek, PTS, offsets, picture
// numbers.  A document edited or damaged since it was written no longer
// matches it; one built anew can match it all the same, so it is a check of
// the document, not of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index/IndexTable.h"

namespace NM2VSettings {

struct TableDigest {
    std::uint32_t count = 0;
    std::uint64_t hash = 0;
    bool operator==(const TableDigest&) const = default;
};

TableDigest DigestOf(const QETIndex::IndexTable<std::int64_t>& table) noexcept;
TableDigest DigestOf(const QETIndex::IndexTable<double>& table) noexcept;

// numbers: null for an index without picture numbers.
std::uint64_t TablesChecksum(const TableDigest& seek, const TableDigest& pts, const TableDigest& offsets,
                             const TableDigest* numbers) noexcept;

// 16 hex digits, and back (exactly that form).
std::string FormatChecksum(std::uint64_t checksum);
std::optional<std::uint64_t> ParseChecksum(std::string_view text);

}  // namespace NM2VSettings
