// A cheap pass over XML text, before it is parsed, that refuses markup the
// parser handles in quadratic time: start tags with very many attributes
// (duplicate checks compare every pair) and documents declaring many
// namespaces (every element name is looked up through all declarations in
// scope).  The settings document itself has neither.
#pragma once

#include <cstddef>
#include <string_view>

namespace NM2VSettings {

constexpr std::size_t kMaxAttributesPerTag = 256;
constexpr std::size_t kMaxNamespaceDeclarations = 64;

// False when a start tag holds more than kMaxAttributesPerTag attributes or
// the text declares more than kMaxNamespaceDeclarations namespaces in all.
// Text that is not well formed may pass; the parser rejects it.
bool WithinMarkupLimits(std::string_view xml) noexcept;
bool WithinMarkupLimits(std::u16string_view xml) noexcept;

}  // namespace NM2VSettings
