// Beside an index's tables, the mode it times pictures in and the stream's
// facts (index/StreamFacts.h): a shared array of kElements 64-bit integers,
// written with the tables before the record says complete.  An index
// published without it (by an older build) leaves it unwritten, and an
// attacher then knows neither.
#pragma once

#include <cstdint>
#include <string_view>

#include "index/IndexTable.h"
#include "index/StreamFacts.h"
#include "storage/CShareMemArray.h"

namespace QETStorage {

using QETIndex::StreamFacts;

// What is published: the index's pulldown mode (0 coded, 1 honour, 2 film)
// and the facts, when the scan knew them.
struct PublishedFacts {
    std::int64_t mode = 0;
    bool known = false;
    StreamFacts facts;
    bool operator==(const PublishedFacts&) const = default;
};

class CStreamFactsStorage : public CShareMemArray<std::int64_t> {
public:
    static constexpr std::uint32_t kStorageId = 7;
    static constexpr std::int64_t kElements = 9;
    CStreamFactsStorage(std::u16string_view path, std::u16string_view variant = {})
        : CShareMemArray(path, kElements, kStorageId, variant) {}

    bool Write(const PublishedFacts& facts) noexcept;
    // False when the storage is unwritten or unreadable, or holds what no
    // publisher writes (a mode out of range, negative counts).
    bool Read(PublishedFacts* facts) noexcept;
};

}  // namespace QETStorage
