/*
 * Flattens a PublishedFacts into one row of nine integers and rebuilds it on reading, so Write and
 * Read must keep the same element order.
 */
#include "storage/StreamFactsStorage.h"

namespace QETStorage {

namespace {

// The elements in order: mode, known, then the facts.
constexpr std::int64_t kModes = 3;

}  // namespace

bool CStreamFactsStorage::Write(const PublishedFacts& p) noexcept {
    const StreamFacts& f = p.facts;
    const std::int64_t values[kElements] = {p.mode,          p.known ? 1 : 0,    f.codedFrames,
                                            f.codedFields,   f.pictures,         f.repeatFirstField,
                                            f.topFieldFirst, f.progressiveFrame, f.inCadence};
    IndexTable<std::int64_t> table;
    if (table.AppendRange(values, kElements) != QETPlatform::ErrorCode::None) return false;
    return WriteTableLocked(table);
}

bool CStreamFactsStorage::Read(PublishedFacts* p) noexcept {
    IndexTable<std::int64_t> table;
    // The exact length keeps the fixed indexes below in bounds.
    if (!ReadTableLocked(table) || table.Length() != kElements) return false;
    for (std::uint32_t i = 0; i < table.Length(); ++i)
        if (table[i] < 0) return false;
    // Negatives are already refused, so upper bounds suffice: a row starting 2, 1 passes, one
    // starting 3, 1 fails.
    if (table[0] >= kModes || table[1] > 1) return false;
    // Filled apart and copied out last, so a false return leaves the caller's value untouched.
    PublishedFacts read;
    read.mode = table[0];
    read.known = table[1] == 1;
    StreamFacts& f = read.facts;
    f.codedFrames = table[2];
    f.codedFields = table[3];
    f.pictures = table[4];
    f.repeatFirstField = table[5];
    f.topFieldFirst = table[6];
    f.progressiveFrame = table[7];
    f.inCadence = table[8];
    *p = read;
    return true;
}

}  // namespace QETStorage
