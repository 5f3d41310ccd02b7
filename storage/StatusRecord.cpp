/*
 * Converts a status record to and from its shared byte form, which is little-endian. Little-endian
 * hosts copy the record whole; others also swap it field by field, so a new multi-byte field must
 * be added to SwapFields as well.
 */
#include "storage/StatusRecord.h"

#include <bit>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace QETStorage {

namespace {

// Works on the bytes, so it serves doubles as well as integers; a char16_t of 0x1234 becomes
// 0x3412.
template <class V>
V Swapped(V value) {
    unsigned char b[sizeof(V)];
    std::memcpy(b, &value, sizeof(V));
    for (std::size_t i = 0; i < sizeof(V) / 2; ++i) std::swap(b[i], b[sizeof(V) - 1 - i]);
    std::memcpy(&value, b, sizeof(V));
    return value;
}

// Swapping twice restores the record, so one function serves both directions.
[[maybe_unused]] void SwapFields(StatusRecord& r) {
    r.status = Swapped(r.status);
    r.progress = Swapped(r.progress);
    r.duration = Swapped(r.duration);
    for (std::int64_t* v : {&r.seekCount, &r.seekNameCapacity, &r.ptsCount, &r.ptsNameCapacity, &r.offsetCount,
                            &r.offsetNameCapacity, &r.fileModifiedNs})
        *v = Swapped(*v);
    for (std::uint64_t* v : {&r.fileDevice, &r.fileInode, &r.fileSize, &r.fileContentHash}) *v = Swapped(*v);
    for (char16_t* name : {r.seekName, r.ptsName, r.offsetName})
        for (std::int64_t i = 0; i < kStatusNameCapacity; ++i) name[i] = Swapped(name[i]);
}

}  // namespace

void EncodeStatusRecord(const StatusRecord& record, unsigned char (&bytes)[kStatusRecordSize]) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &record, kStatusRecordSize);
    } else {
        // The caller's record must stay in host order, so a copy is swapped.
        StatusRecord copy = record;
        SwapFields(copy);
        std::memcpy(bytes, &copy, kStatusRecordSize);
    }
}

void DecodeStatusRecord(const unsigned char (&bytes)[kStatusRecordSize], StatusRecord& record) noexcept {
    std::memcpy(&record, bytes, kStatusRecordSize);
    if constexpr (std::endian::native == std::endian::big) SwapFields(record);
}

}  // namespace QETStorage
