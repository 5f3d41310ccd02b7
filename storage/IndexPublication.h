// Publishing a finished index to the shared storages of its file, and
// attaching to one that another indexer published.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "index/IndexTable.h"
#include "storage/CStatusStorage.h"
#include "storage/IndexStorages.h"
#include "storage/StatusRecord.h"
#include "storage/StreamFactsStorage.h"

namespace QETStorage {

using QETIndex::OffsetTable;
using QETIndex::PictureNumberTable;
using QETIndex::PtsTable;
using QETIndex::SeekTable;

// Lifetime of a published index.  The status record outlives the tables: it
// is held by every indexer of the file, the tables only by those that
// published or attached.  The rule that keeps a published index attachable:
//
//   Every opener is present at the file's openers object (a shared flock,
//   CStatusStorage::OpenersName) from before its first look at the record
//   until it has attached, claimed the build, or gone.  A holder of tables
//   closes them only while it holds that object exclusively, which it waits
//   for (bounded by kTableCloseWait), so never while an opener that has seen
//   the file being built or complete is still on its way to the tables.  The
//   last holder to close them, still exclusive, turns a complete record that
//   describes them back to empty, so that a later opener claims the file
//   instead of attaching to nothing.
//
// A killed process loses its flocks with its life: it never keeps others out,
// and what it held goes with the last of the others (or the next sweep).  The
// bound covers a stopped opener; past it the close goes ahead, and an opener
// that then finds the tables gone sees them as lost (AttachIndex) and builds
// the index again.
inline constexpr auto kTableCloseWait = std::chrono::milliseconds(1000);

// The table storages an indexer holds between a publication or attachment and
// the next one (or its end).
struct HeldTableStorages {
    std::unique_ptr<CSeekStorage> seek;
    std::unique_ptr<CPTSStorage> pts;
    std::unique_ptr<COffsetStorage> offset;
    std::unique_ptr<CPictureNumberStorage> numbers;
    std::unique_ptr<CStreamFactsStorage> facts;

    // Drops them in the order seek, PTS, offset, picture numbers, facts.
    void Reset() noexcept {
        seek.reset();
        pts.reset();
        offset.reset();
        numbers.reset();
        facts.reset();
    }
};

// Writes the three tables into new table storages (replacing the held ones),
// then, under the status mutex, the complete record (status 1, progress 100,
// the duration and the three counts).  The tables are in shared memory before
// any reader can see status 1.  Returns the result of the record write.
// Picture numbers, when given and of the offsets' length + 1, and the mode
// and facts, when given, are written with the tables; the identity of the
// file they describe, when given, goes into the record.
bool PublishIndex(CStatusStorage& status, std::u16string_view path, double duration, const SeekTable& seekTable,
                  const PtsTable& ptsTable, const OffsetTable& offsetTable, HeldTableStorages& held,
                  const PictureNumberTable* numbers = nullptr, const PublishedFacts* facts = nullptr,
                  const QETPlatform::FileIdentity* identity = nullptr);

// For a record with status 1: replaces the held table storages by ones sized
// by the record's counts and copies them into the three tables; *duration gets
// the record's duration.  True only when all three copies succeeded.
//
// A table of a non-zero count that reads as never written (stored count 0) was
// lost: every indexer that held it has gone, so the section was made anew.  A
// record whose counts cannot be sizes of tables is unusable too.  In both cases
// the record, if nobody changed it meanwhile, is marked abandoned so that the
// next claim builds the index again; the result is false.
// *numbers, when given, receives the published picture numbers, or is left
// empty when the publisher wrote none; *facts likewise the mode and facts.
bool AttachIndex(CStatusStorage& status, std::u16string_view path, const StatusRecord& record, SeekTable& seekTable,
                 PtsTable& ptsTable, OffsetTable& offsetTable, double* duration, HeldTableStorages& held,
                 PictureNumberTable* numbers = nullptr, std::optional<PublishedFacts>* facts = nullptr);

// Tests stop a publication between its steps to kill the publisher there:
// the hook runs with the step just done (1 tables made, 2 seek, 3 PTS,
// 4 offsets written, 5 record written).  Null (the default) runs nothing.
using PublishStepHook = void (*)(int step);
void SetPublishStepHookForTesting(PublishStepHook hook);

// Closes the held tables under the rule above.  status is the holder's own
// status storage (it outlives the tables).
void CloseTables(CStatusStorage& status, HeldTableStorages& held) noexcept;

}  // namespace QETStorage
