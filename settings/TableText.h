// Index tables as Base64 text: 8 little-endian bytes per element, element 0
// first, no count (the count is the byte count / 8).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index/IndexTable.h"
#include "settings/Base64.h"

namespace NM2VSettings {

// The most elements a table may hold to be encoded; decoding refuses more.
constexpr std::uint32_t kMaxTableElements = static_cast<std::uint32_t>(kMaxEncodeBytes) / 8;

// Fails for an empty table or one of more than kMaxTableElements elements.
std::optional<std::string> EncodeTable(const QETIndex::IndexTable<std::int64_t>& table);
std::optional<std::string> EncodeTable(const QETIndex::IndexTable<double>& table);

// The same text without an intermediate copy: TableTextLength gives its
// length (nothing when the table cannot be encoded), WriteTableText writes
// that many characters to out (false only when memory runs out).
std::optional<std::size_t> TableTextLength(const QETIndex::IndexTable<std::int64_t>& table) noexcept;
std::optional<std::size_t> TableTextLength(const QETIndex::IndexTable<double>& table) noexcept;
bool WriteTableText(const QETIndex::IndexTable<std::int64_t>& table, char16_t* out);
bool WriteTableText(const QETIndex::IndexTable<double>& table, char16_t* out);

// Appends the decoded elements to table.  Fails, appending nothing, when the
// text holds no whole element, more than maxElements, or the table cannot
// grow.  Trailing bytes short of a whole element are dropped.
bool DecodeTable(std::u16string_view text, QETIndex::IndexTable<std::int64_t>& table,
                 std::uint32_t maxElements = kMaxTableElements);
bool DecodeTable(std::u16string_view text, QETIndex::IndexTable<double>& table,
                 std::uint32_t maxElements = kMaxTableElements);
bool DecodeTable(std::string_view text, QETIndex::IndexTable<std::int64_t>& table,
                 std::uint32_t maxElements = kMaxTableElements);
bool DecodeTable(std::string_view text, QETIndex::IndexTable<double>& table,
                 std::uint32_t maxElements = kMaxTableElements);

}  // namespace NM2VSettings
