// A table's Base64 text decoded as it arrives, piece by piece, to the very
// elements that DecodeTable gives for the whole text at once: the import then
// never holds the text of a table, only its elements.
#pragma once

#include <cstdint>
#include <string_view>

#include "index/IndexTable.h"
#include "platform/Hash64.h"
#include "settings/TableChecksum.h"
#include "settings/TableText.h"

namespace NM2VSettings {

template <class T>
class TableTextDecoder {
    static_assert(sizeof(T) == 8);

public:
    // keep: false counts and hashes the elements (Digest) without keeping them.
    explicit TableTextDecoder(std::uint32_t maxElements = kMaxTableElements, bool keep = true)
        : maxElements_(maxElements), keep_(keep) {}

    // Room for up to n elements, so that the table is not copied as it grows;
    // only the part written is ever touched.
    void Reserve(std::uint32_t n) noexcept {
        // Without the room the table grows as it is fed, and fails there
        // when memory runs out.
        if (keep_) static_cast<void>(elements_.Reserve(n));
    }
    // False once the text holds more than maxElements (or memory ran out):
    // what follows is not decoded.
    bool Feed(std::string_view piece) noexcept;
    // Appends the elements to table, as DecodeTable would; false (nothing
    // appended) when the text held no whole element, more than maxElements,
    // or memory ran out.  Without keep, table is left as it was.
    bool Finish(QETIndex::IndexTable<T>& table) noexcept;
    // More elements than maxElements came.
    bool OverLimit() const noexcept { return overLimit_; }
    // The elements decoded so far, counted and hashed (see TableChecksum.h).
    TableDigest Digest() const noexcept { return {count_, hash_.Value()}; }

private:
    void PutByte(std::uint8_t byte) noexcept;

    const std::uint32_t maxElements_;
    const bool keep_;
    QETIndex::IndexTable<T> elements_;
    std::uint32_t count_ = 0;
    QETPlatform::Hash64 hash_;
    bool overLimit_ = false;
    std::uint32_t value_ = 0;  // sextets of the group being read
    int collected_ = 0;
    bool atGroupStart_ = true;  // a NUL here ends the text
    bool ended_ = false;
    bool failed_ = false;
    std::uint8_t element_[8] = {};
    int elementBytes_ = 0;
};

extern template class TableTextDecoder<std::int64_t>;
extern template class TableTextDecoder<double>;

}  // namespace NM2VSettings
