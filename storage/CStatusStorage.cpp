/*
 * Keeps the shared status record through which processes agree on who builds the index of a file.
 * CheckAndClaim reads it under the mutex and can turn a free record into a claim, backed by a
 * liveness marker that this object then holds. SetProgress updates the record during the build and
 * MarkAbandoned gives the build up. A status of indexing counts only while its marker is held,
 * which tells a dead builder from a slow one.
 */
#include "storage/CStatusStorage.h"

#include <algorithm>
#include <cstring>

#include "storage/ShareMemNames.h"

namespace QETStorage {

// The base is constructed before the members, so Names() can already be used for the two object
// names.
CStatusStorage::CStatusStorage(std::u16string_view path, std::u16string_view variant)
    : CShareMemArray<unsigned char>(path, static_cast<std::int64_t>(kStatusRecordSize), kStorageId, variant),
      variant_(variant),
      builderName_(ScopedObjectName(Names().builderName)),
      openersName_(ScopedObjectName(Names().openersName)) {}

CStatusStorage::~CStatusStorage() {
    // A builder that was killed leaves its marker; the sweep of a process that
    // starts later would remove it, but the file's own indexers may be the
    // last to come.
    if (!builder_.Held()) QETPlatform::LivenessMarker::RemoveIfUnheld(builderName_);
}

void CStatusStorage::Reopen() {
    // The marker and the pid are dropped before the section is reopened, so the object starts
    // again as one without a claim.
    builder_ = QETPlatform::LivenessMarker();
    builderPid_ = 0;
    ShareMemSection::Reopen();
}

void CStatusStorage::ResetRecord(StatusRecord& record) noexcept {
    record.status = 0;
    record.progress = 0.0;
    record.duration = 0.0;
    record.seekCount = record.ptsCount = record.offsetCount = 0;
    record.seekNameCapacity = record.ptsNameCapacity = record.offsetNameCapacity = kStatusNameCapacity;
    for (char16_t* name : {record.seekName, record.ptsName, record.offsetName})
        std::fill_n(name, kStatusNameCapacity, u'\0');
    // A default identity is what RecordIdentity reports as none.
    SetRecordIdentity(record, {});
}

void CStatusStorage::SetRecordIdentity(StatusRecord& record, const QETPlatform::FileIdentity& identity) noexcept {
    record.fileDevice = identity.device;
    record.fileInode = identity.inode;
    record.fileSize = identity.size;
    record.fileModifiedNs = identity.modifiedNs;
    record.fileContentHash = identity.contentHash;
}

std::optional<QETPlatform::FileIdentity> CStatusStorage::RecordIdentity(const StatusRecord& record) noexcept {
    const QETPlatform::FileIdentity identity{record.fileDevice, record.fileInode, record.fileSize,
                                             record.fileModifiedNs, record.fileContentHash};
    if (identity == QETPlatform::FileIdentity{}) return std::nullopt;
    return identity;
}

void CStatusStorage::SetRecordPath(StatusRecord& record, std::u16string_view path) noexcept {
    const std::size_t n = std::min<std::size_t>(path.size(), kStatusNameCapacity - 1);
    for (char16_t* name : {record.seekName, record.ptsName, record.offsetName}) {
        // The whole field is cleared first, so that nothing of a longer earlier path stays behind
        // a shorter one.
        std::fill_n(name, kStatusNameCapacity, u'\0');
        std::copy_n(path.data(), n, name);
    }
}

bool CStatusStorage::ReadRecord(StatusRecord& record) noexcept {
    // Read into a local buffer first: when the section faults, the caller's record keeps its old
    // contents.
    unsigned char bytes[kStatusRecordSize];
    if (!ReadBytes(kHeaderSize, bytes, sizeof bytes)) return false;
    DecodeStatusRecord(bytes, record);
    return true;
}

// Replaces the whole record, so a change to one field needs a read before it under the same lock.
bool CStatusStorage::WriteRecord(const StatusRecord& record) noexcept {
    unsigned char bytes[kStatusRecordSize];
    EncodeStatusRecord(record, bytes);
    return WriteBytes(kHeaderSize, bytes, sizeof bytes);
}

bool CStatusStorage::WriteRecordLocked(const StatusRecord& record) noexcept {
    const QETPlatform::NamedMutexLock lock = LockFor();
    return lock.Owns() && WriteRecord(record);
}

bool CStatusStorage::CheckAndClaim(bool* claim, StatusRecord* record, bool* busy) noexcept {
    // *claim is both input and output, so the wish is saved before the flag is cleared.
    const bool wanted = claim && *claim;
    if (!record) return false;
    if (claim) *claim = false;
    if (busy) *busy = false;
    const QETPlatform::NamedMutexLock lock = LockFor(busy ? kCheckWait : kMutexWait);
    if (!lock.Owns()) {
        if (busy) {
            *busy = true;
            // The builder's pid needs no mutex: its marker tells it.
            QETPlatform::LivenessMarker::IsHeld(builderName_, &builderPid_);
        }
        return false;
    }
    if (!ReadRecord(*record)) return false;
    builderPid_ = 0;
    // An object that holds the claim itself does not probe its own marker, and its BuilderPid
    // stays 0.
    if (record->status == StatusIndexing && !builder_.Held() &&
        !QETPlatform::LivenessMarker::IsHeld(builderName_, &builderPid_)) {
        // The builder is gone without a word: its build is abandoned.
        StatusRecord abandoned;
        // ResetRecord does not set the padding, so it is carried over from the record just read.
        std::memcpy(abandoned.padding, record->padding, sizeof abandoned.padding);
        ResetRecord(abandoned);
        abandoned.status = StatusAbandoned;
        // If this write fails, *record still says indexing and the claim below is not tried.
        if (WriteRecord(abandoned)) *record = abandoned;
    }
    // A build found dead above falls through to this test, so one call can detect it and take its
    // place: status 2 becomes 3 and then 2 again, under a single lock.
    if (wanted && (record->status == StatusEmpty || record->status == StatusAbandoned)) {
        StatusRecord claimed = *record;
        ResetRecord(claimed);
        claimed.status = StatusIndexing;
        const bool written = WriteRecord(claimed);
        if (written) {
            *record = claimed;
            // Taken while the mutex is still held: otherwise another process could read the new
            // status, find no marker and declare the build abandoned.
            builder_.Acquire(builderName_);
        }
        *claim = written;
    }
    return true;
}

bool CStatusStorage::MarkAbandoned() noexcept {
    bool ok = false;
    {
        // The block ends the lock before the marker is released; a record that could be written
        // then no longer says indexing.
        const QETPlatform::NamedMutexLock lock = LockFor();
        if (lock.Owns()) {
            StatusRecord record;
            // Nothing was read here whose padding could be kept, so it is zeroed along with the
            // rest.
            std::memset(&record, 0, sizeof record);
            ResetRecord(record);
            record.status = StatusAbandoned;
            ok = WriteRecord(record);
        }
    }
    // Unwritten or not, the build is over: a status 2 without its marker
    // reads as abandoned to the next claimer.
    builder_.Release();
    return ok;
}

bool CStatusStorage::SetProgress(double percent) noexcept {
    // The scan thread calls this between pieces: a missed update is made good
    // by the next one.
    const QETPlatform::NamedMutexLock lock = LockFor(kCheckWait);
    if (!lock.Owns()) return false;
    StatusRecord record;
    // Reading and writing under one lock keeps the other fields as they stand in the section,
    // instead of putting back older values.
    bool ok = ReadRecord(record);
    if (ok) {
        record.progress = percent;
        ok = WriteRecord(record);
    }
    return ok;
}

}  // namespace QETStorage
