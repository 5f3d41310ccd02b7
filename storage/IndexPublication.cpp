/*
 * Moves a finished index between an indexer's private tables and the shared storages of its media
 * file. PublishIndex fills the table storages first and writes the status record last; AttachIndex
 * goes the other way and uses the record's counts to open storages of the same size. Both leave
 * the storages in the caller's HeldTableStorages until CloseTables drops them. Abandoning or
 * emptying a record happens under the status mutex and after reading it again, since another
 * process may have replaced it.
 */
#include "storage/IndexPublication.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/SharedPresence.h"

namespace QETStorage {

namespace {

std::atomic<PublishStepHook> g_publishStepHook{nullptr};

void Step(int step) {
    // The hook is loaded once into a local, so one cleared by another thread between test and call
    // cannot be called as null.
    if (PublishStepHook hook = g_publishStepHook.load()) hook(step);
}

template <class Storage>
std::unique_ptr<Storage> MakeStorage(const CStatusStorage& status, std::u16string_view path, std::int64_t count) {
    // A storage that cannot be made, for want of memory or otherwise, is a
    // missing storage to every caller.
    try {
        return std::make_unique<Storage>(path, count, status.Variant());
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<CStreamFactsStorage> MakeFactsStorage(const CStatusStorage& status, std::u16string_view path) {
    try {
        return std::make_unique<CStreamFactsStorage>(path, status.Variant());
    } catch (...) {
        return nullptr;
    }
}

// Zero is a valid size, for an empty table. ShareMemSection refuses the same range, but a bad
// count in a record must be told apart from a storage that failed to open.
bool CountFits(std::int64_t count) { return count >= 0 && count <= ShareMemSection::kMaxElementCount; }

// Only a suspicion: a count of 500 with nothing read gives true, and AbandonIfUnchanged then looks
// again under the mutex. A count of 0 rightly reads as empty, and a storage that did not open says
// nothing about the contents.
template <class Storage>
bool LostTable(const std::unique_ptr<Storage>& storage, std::int64_t count, std::uint32_t readLength) {
    return storage && storage->OpenState() != 0 && count > 0 && readLength == 0;
}

bool SameCounts(const StatusRecord& a, const StatusRecord& b) {
    return a.seekCount == b.seekCount && a.ptsCount == b.ptsCount && a.offsetCount == b.offsetCount;
}

// Under the status mutex: abandon the record if it is still the one attached to
// and the lost tables are still unwritten.
void AbandonIfUnchanged(CStatusStorage& status, const StatusRecord& attached, const HeldTableStorages& held) {
    const QETPlatform::NamedMutexLock lock = status.LockFor();
    if (!lock.Owns()) return;
    StatusRecord now;
    if (status.ReadRecord(now) && now.status == StatusComplete && SameCounts(now, attached)) {
        const auto unwritten = [](const auto& storage, std::int64_t count) {
            // GetStoredCount gives -1 without a view or on a fault, and 0 for a section made anew.
            // A positive count means the table has been written after all, so the record may stay.
            return storage && count > 0 && storage->GetStoredCount() <= 0;
        };
        const bool stillLost = unwritten(held.seek, attached.seekCount) || unwritten(held.pts, attached.ptsCount) ||
                               unwritten(held.offset, attached.offsetCount);
        // Tested separately because AttachIndex comes here with bad counts before it makes any
        // storage: held is then empty and stillLost is false.
        const bool corrupt =
            !CountFits(attached.seekCount) || !CountFits(attached.ptsCount) || !CountFits(attached.offsetCount);
        if (stillLost || corrupt) status.MarkAbandoned();
    }
}

}  // namespace

bool PublishIndex(CStatusStorage& status, std::u16string_view path, double duration, const SeekTable& seekTable,
                  const PtsTable& ptsTable, const OffsetTable& offsetTable, HeldTableStorages& held,
                  const PictureNumberTable* numbers, const PublishedFacts* facts,
                  const QETPlatform::FileIdentity* identity) {
    StatusRecord record;
    // Clears any padding too, because EncodeStatusRecord copies a record as raw bytes.
    std::memset(&record, 0, sizeof record);
    CStatusStorage::ResetRecord(record);
    record.status = StatusComplete;
    record.progress = 100.0;
    record.duration = duration;
    record.seekCount = seekTable.Length();
    record.ptsCount = ptsTable.Length();
    record.offsetCount = offsetTable.Length();
    CStatusStorage::SetRecordPath(record, path);
    if (identity) CStatusStorage::SetRecordIdentity(record, *identity);

    // Picture numbers and facts are replaced only when given, so without this those of an earlier
    // publication would stay held beside the new tables.
    held.Reset();
    held.seek = MakeStorage<CSeekStorage>(status, path, seekTable.Length());
    held.pts = MakeStorage<CPTSStorage>(status, path, ptsTable.Length());
    held.offset = MakeStorage<COffsetStorage>(status, path, offsetTable.Length());
    Step(1);
    if (held.seek) held.seek->WriteTableLocked(seekTable);
    Step(2);
    if (held.pts) held.pts->WriteTableLocked(ptsTable);
    Step(3);
    if (held.offset) held.offset->WriteTableLocked(offsetTable);
    // The attacher derives the size of this storage from the offset count: 500 offsets need
    // exactly 501 numbers. Numbers of another length are not published.
    if (numbers && numbers->Length() == offsetTable.Length() + 1u) {
        held.numbers = MakeStorage<CPictureNumberStorage>(status, path, numbers->Length());
        if (held.numbers) held.numbers->WriteTableLocked(*numbers);
    }
    if (facts) {
        held.facts = MakeFactsStorage(status, path);
        if (held.facts) held.facts->Write(*facts);
    }
    Step(4);

    // Must stay last: this write announces the tables, so a publisher that dies earlier has not
    // yet announced a half-written set.
    const bool written = status.WriteRecordLocked(record);
    Step(5);
    return written;
}

void SetPublishStepHookForTesting(PublishStepHook hook) { g_publishStepHook.store(hook); }

bool AttachIndex(CStatusStorage& status, std::u16string_view path, const StatusRecord& record, SeekTable& seekTable,
                 PtsTable& ptsTable, OffsetTable& offsetTable, double* duration, HeldTableStorages& held,
                 PictureNumberTable* numbers, std::optional<PublishedFacts>* facts) {
    held.Reset();
    if (!CountFits(record.seekCount) || !CountFits(record.ptsCount) || !CountFits(record.offsetCount)) {
        AbandonIfUnchanged(status, record, held);
        return false;
    }
    // The count is part of the object name, so only the publisher's exact counts lead to its
    // sections; 499 instead of 500 would open a different one.
    held.seek = MakeStorage<CSeekStorage>(status, path, record.seekCount);
    held.pts = MakeStorage<CPTSStorage>(status, path, record.ptsCount);
    held.offset = MakeStorage<COffsetStorage>(status, path, record.offsetCount);
    const bool seekOk = held.seek && held.seek->ReadTableLocked(seekTable);
    const bool ptsOk = held.pts && held.pts->ReadTableLocked(ptsTable);
    const bool offsetOk = held.offset && held.offset->ReadTableLocked(offsetTable);
    if (duration) *duration = record.duration;

    if (LostTable(held.seek, record.seekCount, seekTable.Length()) ||
        LostTable(held.pts, record.ptsCount, ptsTable.Length()) ||
        LostTable(held.offset, record.offsetCount, offsetTable.Length())) {
        // The storages must still be held here, because the second look reads their stored counts.
        // They are dropped only afterwards.
        AbandonIfUnchanged(status, record, held);
        held.Reset();
        return false;
    }
    if (numbers) {
        numbers->RemoveAll();
        // The limit is checked again after adding one: an offset count of 0xFFFFFFFF fits, but its
        // 0x100000000 numbers would not.
        if (record.offsetCount > 0 && CountFits(record.offsetCount + 1)) {
            held.numbers = MakeStorage<CPictureNumberStorage>(status, path, record.offsetCount + 1);
            // Missing or mismatched numbers are cleared without failing the attachment, as they
            // are optional.
            if (!held.numbers || !held.numbers->ReadTableLocked(*numbers) ||
                numbers->Length() != static_cast<std::uint64_t>(record.offsetCount) + 1)
                numbers->RemoveAll();
        }
    }
    if (facts) {
        facts->reset();
        held.facts = MakeFactsStorage(status, path);
        if (PublishedFacts read; held.facts && held.facts->Read(&read)) *facts = read;
    }
    return seekOk && ptsOk && offsetOk;
}

void CloseTables(CStatusStorage& status, HeldTableStorages& held) noexcept {
    if (!held.seek && !held.pts && !held.offset) return;
    // Lives until the function returns, so the exclusion covers both the closing of the tables and
    // the reset of the record.
    const QETPlatform::PresenceExclusion alone(status.OpenersName(), kTableCloseWait);
    // Counts and object name are taken now because Reset destroys the storages. The -1 for a
    // missing storage matches no count that PublishIndex writes, so a holder of an incomplete set
    // leaves the record alone.
    const std::int64_t seekCount = held.seek ? held.seek->ElementCount() : -1;
    const std::int64_t ptsCount = held.pts ? held.pts->ElementCount() : -1;
    const std::int64_t offsetCount = held.offset ? held.offset->ElementCount() : -1;
    std::string seekObject;
    // The seek section stands for all the tables: if its object still exists after Reset, another
    // indexer holds the index and the record must stay complete.
    if (held.seek && held.seek->OpenState() != 0) seekObject = held.seek->ObjectFileName();
    held.Reset();
    // Only an exclusive closer knows that nobody is about to attach.
    if (!alone.Acquired() || seekObject.empty() || QETPlatform::ScopeObjectExists(seekObject)) return;
    const QETPlatform::NamedMutexLock lock = status.LockFor();
    if (!lock.Owns()) return;
    StatusRecord now;
    // A record with other counts describes a newer publication, not the tables just closed, and is
    // left as it is.
    if (status.ReadRecord(now) && now.status == StatusComplete && now.seekCount == seekCount &&
        now.ptsCount == ptsCount && now.offsetCount == offsetCount) {
        StatusRecord empty = now;
        CStatusStorage::ResetRecord(empty);
        status.WriteRecord(empty);
    }
}

}  // namespace QETStorage
