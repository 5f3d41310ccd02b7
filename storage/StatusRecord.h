// The shared status record of one media file's index: 6256 bytes at offset 8 of
// the status section, little-endian, laid out exactly as this struct on a
// little-endian machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QETStorage {

enum StatusCode : std::int32_t {
    StatusEmpty = 0,      // nobody has claimed the file
    StatusComplete = 1,   // the three tables are published
    StatusIndexing = 2,   // an indexer claimed the file and is scanning it
    StatusAbandoned = 3,  // the builder stopped before it finished
};

constexpr std::int64_t kStatusNameCapacity = 1024;

// The three table descriptors (count, name capacity, name) follow the head in
// the order seek, PTS, offset.
struct StatusRecord {
    std::int32_t status;
    std::uint8_t padding[4];
    double progress;  // percent
    double duration;  // milliseconds
    std::int64_t seekCount;
    std::int64_t seekNameCapacity;           // 1024
    char16_t seekName[kStatusNameCapacity];  // the media file's path, zero-terminated
    std::int64_t ptsCount;
    std::int64_t ptsNameCapacity;
    char16_t ptsName[kStatusNameCapacity];
    std::int64_t offsetCount;
    std::int64_t offsetNameCapacity;
    char16_t offsetName[kStatusNameCapacity];
    // The version of the file the tables describe (QETPlatform::FileIdentity),
    // all zero when unknown: an opener whose file differs builds anew.
    std::uint64_t fileDevice;
    std::uint64_t fileInode;
    std::uint64_t fileSize;
    std::int64_t fileModifiedNs;
    std::uint64_t fileContentHash;
};

static_assert(sizeof(StatusRecord) == 6256);
static_assert(offsetof(StatusRecord, progress) == 8);
static_assert(offsetof(StatusRecord, duration) == 16);
static_assert(offsetof(StatusRecord, seekCount) == 24);
static_assert(offsetof(StatusRecord, seekNameCapacity) == 32);
static_assert(offsetof(StatusRecord, seekName) == 40);
static_assert(offsetof(StatusRecord, ptsCount) == 2088);
static_assert(offsetof(StatusRecord, ptsNameCapacity) == 2096);
static_assert(offsetof(StatusRecord, ptsName) == 2104);
static_assert(offsetof(StatusRecord, offsetCount) == 4152);
static_assert(offsetof(StatusRecord, offsetNameCapacity) == 4160);
static_assert(offsetof(StatusRecord, offsetName) == 4168);
static_assert(offsetof(StatusRecord, fileDevice) == 6216);
static_assert(offsetof(StatusRecord, fileContentHash) == 6248);

constexpr std::size_t kStatusRecordSize = sizeof(StatusRecord);

// The record in its shared form and back (a plain copy on little-endian
// machines).  Decoding takes every field as it is, in range or not; callers
// judge the values.
void EncodeStatusRecord(const StatusRecord& record, unsigned char (&bytes)[kStatusRecordSize]) noexcept;
void DecodeStatusRecord(const unsigned char (&bytes)[kStatusRecordSize], StatusRecord& record) noexcept;

}  // namespace QETStorage
