// A growable, contiguous table of plain values indexed from 0 with 32-bit
// indices: the offset, PTS, temporal-reference, group-length and seek tables of
// an index.  Errors come back as result codes: an index outside the table is
// E_INVALIDARG, a table that cannot grow is E_OUTOFMEMORY.
#pragma once

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "QETm2vFile3/ComBase.h"

namespace NM2VIndexer {

template <class T>
class IndexTable {
public:
    using value_type = T;

    std::uint32_t Length() const noexcept { return static_cast<std::uint32_t>(items_.size()); }
    bool Empty() const noexcept { return items_.empty(); }

    HRESULT Append(const T& value, std::uint32_t* index = nullptr) noexcept {
        if (items_.size() >= std::numeric_limits<std::uint32_t>::max()) return E_OUTOFMEMORY;
        try {
            items_.push_back(value);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (index) *index = Length() - 1;
        return S_OK;
    }

    HRESULT AppendZero(std::uint32_t* index = nullptr) noexcept { return Append(T{}, index); }

    HRESULT Get(std::uint32_t i, T* out) const noexcept {
        if (i >= items_.size() || !out) return E_INVALIDARG;
        *out = items_[i];
        return S_OK;
    }

    HRESULT Set(std::uint32_t i, const T& value) noexcept {
        if (i >= items_.size()) return E_INVALIDARG;
        items_[i] = value;
        return S_OK;
    }

    // Unchecked access for loops that already hold i < Length().
    const T& operator[](std::uint32_t i) const noexcept { return items_[i]; }
    T& operator[](std::uint32_t i) noexcept { return items_[i]; }
    const T* Data() const noexcept { return items_.data(); }
    T* Data() noexcept { return items_.data(); }

    // Length becomes 0 and the storage is freed.
    void RemoveAll() noexcept { std::vector<T>().swap(items_); }

    HRESULT Reserve(std::uint32_t n) noexcept {
        try {
            items_.reserve(n);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::length_error&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // Appends n values in one pass.
    HRESULT AppendRange(const T* values, std::uint32_t n) noexcept {
        if (std::uint64_t(items_.size()) + n > std::numeric_limits<std::uint32_t>::max()) return E_OUTOFMEMORY;
        try {
            items_.insert(items_.end(), values, values + n);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // The contents become an exact copy of other's.
    HRESULT CopyFrom(const IndexTable& other) noexcept {
        if (&other == this) return S_OK;
        try {
            items_ = other.items_;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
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

}  // namespace NM2VIndexer
