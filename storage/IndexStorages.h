// The four storages through which the indexers of one media file share its
// index: the status storage (CStatusStorage.h) and the three table storages
// here.  A table storage is a shared array sized by its table's length; the
// indexer copies with WriteTableLocked and ReadTableLocked.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/CShareMemArray.h"
#include "storage/CStatusStorage.h"
#include "storage/StatusRecord.h"

namespace QETStorage {

class CSeekStorage : public CShareMemArray<std::int64_t> {
public:
    static constexpr std::uint32_t kStorageId = 1;
    CSeekStorage(std::u16string_view path, std::int64_t count, std::u16string_view variant = {})
        : CShareMemArray(path, count, kStorageId, variant) {}
};

class CPTSStorage : public CShareMemArray<double> {
public:
    static constexpr std::uint32_t kStorageId = 4;
    CPTSStorage(std::u16string_view path, std::int64_t count, std::u16string_view variant = {})
        : CShareMemArray(path, count, kStorageId, variant) {}
};

class COffsetStorage : public CShareMemArray<std::int64_t> {
public:
    static constexpr std::uint32_t kStorageId = 5;
    COffsetStorage(std::u16string_view path, std::int64_t count, std::u16string_view variant = {})
        : CShareMemArray(path, count, kStorageId, variant) {}
};

// Picture numbers of the entries and the picture count (PictureNumberTable):
// always one element more than the offsets, so the status record needs no
// count of its own.  A publisher without numbers writes none; an attacher
// that finds the storage unwritten goes on without them.
class CPictureNumberStorage : public CShareMemArray<std::int64_t> {
public:
    static constexpr std::uint32_t kStorageId = 6;
    CPictureNumberStorage(std::u16string_view path, std::int64_t count, std::u16string_view variant = {})
        : CShareMemArray(path, count, kStorageId, variant) {}
};

}  // namespace QETStorage
