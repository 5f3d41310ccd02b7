// A growable, contiguous table of plain values indexed from 0 with 32-bit
// indices: the offset, PTS, temporal-reference, group-length and seek tables of
// an index.  Errors come back as codes: an index outside the table is
// IndexOutOfRange, a table that cannot grow is Memory.
#pragma once

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/ErrorCode.h"

namespace QETIndex {

using QETPlatform::ErrorCode;

template <class T>
class IndexTable {
public:
    using value_type = T;

    std::uint32_t Length() const noexcept { return static_cast<std::uint32_t>(items_.size()); }
    bool Empty() const noexcept { return items_.empty(); }

    ErrorCode Append(const T& value, std::uint32_t* index = nullptr) noexcept {
        if (items_.size() >= std::numeric_limits<std::uint32_t>::max()) return ErrorCode::Memory;
        try {
            items_.push_back(value);
        } catch (const std::bad_alloc&) {
            return ErrorCode::Memory;
        }
        if (index) *index = Length() - 1;
        return ErrorCode::None;
    }

    ErrorCode AppendZero(std::uint32_t* index = nullptr) noexcept { return Append(T{}, index); }

    ErrorCode Get(std::uint32_t i, T* out) const noexcept {
        if (!out) return ErrorCode::InvalidArgument;
        if (i >= items_.size()) return ErrorCode::IndexOutOfRange;
        *out = items_[i];
        return ErrorCode::None;
    }

    ErrorCode Set(std::uint32_t i, const T& value) noexcept {
        if (i >= items_.size()) return ErrorCode::IndexOutOfRange;
        items_[i] = value;
        return ErrorCode::None;
    }

    // Unchecked access for loops that already hold i < Length().
    const T& operator[](std::uint32_t i) const noexcept { return items_[i]; }
    T& operator[](std::uint32_t i) noexcept { return items_[i]; }
    const T* Data() const noexcept { return items_.data(); }
    T* Data() noexcept { return items_.data(); }

    // Length becomes 0 and the storage is freed.
    void RemoveAll() noexcept { std::vector<T>().swap(items_); }

    ErrorCode Reserve(std::uint32_t n) noexcept {
        try {
            items_.reserve(n);
        } catch (const std::bad_alloc&) {
            return ErrorCode::Memory;
        } catch (const std::length_error&) {
            return ErrorCode::Memory;
        }
        return ErrorCode::None;
    }

    // Appends n values in one pass.
    ErrorCode AppendRange(const T* values, std::uint32_t n) noexcept {
        if (std::uint64_t(items_.size()) + n > std::numeric_limits<std::uint32_t>::max()) return ErrorCode::Memory;
        try {
            items_.insert(items_.end(), values, values + n);
        } catch (const std::bad_alloc&) {
            return ErrorCode::Memory;
        }
        return ErrorCode::None;
    }

    // The contents become an exact copy of other's.
    ErrorCode CopyFrom(const IndexTable& other) noexcept {
        if (&other == this) return ErrorCode::None;
        try {
            items_ = other.items_;
        } catch (const std::bad_alloc&) {
            return ErrorCode::Memory;
        }
        return ErrorCode::None;
    }

    bool operator==(const IndexTable& o) const noexcept { return items_ == o.items_; }

private:
    std::vector<T> items_;
};

using OffsetTable = IndexTable<std::int64_t>;
using PtsTable = IndexTable<double>;
using TemporalReferenceTable = IndexTable<std::uint16_t>;
using GroupLengthTable = IndexTable<std::uint64_t>;
using SeekTable = IndexTable<std::int64_t>;
// For each entry, the number of its first picture in sequential reading (the
// first entry's is 0); one more element at the end holds the picture count.
using PictureNumberTable = IndexTable<std::int64_t>;

}  // namespace QETIndex
