// A fixed-size array of plain values in a named shared-memory section, guarded
// by a named mutex; every reader object of one media file and user reaches the
// same one.  Section layout (little-endian): an 8-byte header word (the stored
// element count for the 8-byte element types, unused for bytes), then element
// i at offset 8 + i * sizeof(T).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "index/IndexTable.h"
#include "storage/ShareMemSection.h"

namespace QETStorage {

using QETIndex::IndexTable;
using QETPlatform::ErrorCode;

template <class T>
class CShareMemArray : public ShareMemSection {
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 8 || sizeof(T) == 1));

public:
    // Never fails outward: on any failure the array is in open state 0.
    CShareMemArray(std::u16string_view path, std::int64_t count, std::uint32_t storageId,
                   std::u16string_view variant = {})
        : ShareMemSection(path, count, storageId, sizeof(T), variant) {}
    ~CShareMemArray() override = default;

    // One element; no lock (callers hold the mutex).  An index outside the
    // section fails like a fault: open state unchanged.
    bool GetAt(std::int64_t index, T* value) noexcept requires(sizeof(T) == 8) {
        if (!value) return false;
        std::uint64_t raw;
        if (!HasView() || index < 0 || index >= Capacity()) return false;
        if (!ReadBytes(kHeaderSize + static_cast<std::size_t>(index) * 8, &raw, 8)) return false;
        raw = Swap(raw);
        std::memcpy(value, &raw, 8);
        return true;
    }

    bool SetAt(std::int64_t index, T value) noexcept requires(sizeof(T) == 8) {
        if (!HasView() || index < 0 || index >= Capacity()) return false;
        std::uint64_t raw;
        std::memcpy(&raw, &value, 8);
        raw = Swap(raw);
        return WriteBytes(kHeaderSize + static_cast<std::size_t>(index) * 8, &raw, 8);
    }

    // Copies the table in: stored count := the array's element count, then the
    // first min(table length, element count) elements.  No lock.
    bool WriteTable(const IndexTable<T>& table) noexcept requires(sizeof(T) == 8) {
        if (!HasView()) return false;
        const std::int64_t n = std::min<std::int64_t>(table.Length(), elementCount_);
        SetStoredCount(elementCount_);
        if (n > Capacity()) return false;
        return CopyIn(table.Data(), static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    }

    // Replaces the table by the stored elements.  The stored count comes from
    // shared memory and is not trusted: never more than the section holds is
    // read.  False with no view, when the table cannot grow, or when the
    // section faults part way (the table then keeps what was read before).
    bool ReadTable(IndexTable<T>& table) noexcept requires(sizeof(T) == 8) {
        if (!HasView()) return false;
        table.RemoveAll();
        // A fault on the header is a failed copy, not an empty table.
        if (!ReadStoredCount(&elementCount_)) return false;
        if (elementCount_ <= 0) return true;
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(elementCount_, Capacity()));
        if (table.Reserve(n) != ErrorCode::None) return false;
        return CopyOut(table, n);
    }

    // Under the mutex, waited for at most kMutexWait; false when it ran out.
    bool WriteTableLocked(const IndexTable<T>& table) noexcept requires(sizeof(T) == 8) {
        const QETPlatform::NamedMutexLock lock = this->LockFor();
        return lock.Owns() && WriteTable(table);
    }

    bool ReadTableLocked(IndexTable<T>& table) noexcept requires(sizeof(T) == 8) {
        const QETPlatform::NamedMutexLock lock = this->LockFor();
        return lock.Owns() && ReadTable(table);
    }

private:
    // Copies go through a small buffer that stays in cache, so the shared
    // bytes are touched once and only under the fault guard.
    static constexpr std::uint32_t kChunk = 8192;

    static std::uint64_t Swap(std::uint64_t v) noexcept {
        if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(v);
        return v;
    }

    bool CopyIn(const T* values, std::size_t n) noexcept {
        if constexpr (std::endian::native == std::endian::little) {
            return WriteBytes(kHeaderSize, values, n * 8);
        } else {
            std::uint64_t buffer[kChunk];
            for (std::size_t done = 0; done < n;) {
                const std::size_t k = std::min<std::size_t>(kChunk, n - done);
                std::memcpy(buffer, values + done, k * 8);
                for (std::size_t i = 0; i < k; ++i) buffer[i] = Swap(buffer[i]);
                if (!WriteBytes(kHeaderSize + done * 8, buffer, k * 8)) return false;
                done += k;
            }
            return true;
        }
    }

    bool CopyOut(IndexTable<T>& table, std::uint32_t n) noexcept {
        T buffer[kChunk];
        for (std::uint32_t done = 0; done < n;) {
            const std::uint32_t k = std::min(kChunk, n - done);
            if (!ReadBytes(kHeaderSize + std::size_t(done) * 8, buffer, std::size_t(k) * 8)) return false;
            if constexpr (std::endian::native == std::endian::big) {
                for (std::uint32_t i = 0; i < k; ++i) {
                    std::uint64_t raw;
                    std::memcpy(&raw, &buffer[i], 8);
                    raw = Swap(raw);
                    std::memcpy(&buffer[i], &raw, 8);
                }
            }
            if (table.AppendRange(buffer, k) != ErrorCode::None) return false;
            done += k;
        }
        return true;
    }
};

}  // namespace QETStorage
