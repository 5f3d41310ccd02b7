// The status storage of one media file (storage id 3): the shared
// StatusRecord at offset 8 of a 6264-byte section, under the status mutex.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileIdentity.h"
#include "platform/LivenessMarker.h"
#include "storage/CShareMemArray.h"
#include "storage/StatusRecord.h"

namespace QETStorage {

class CStatusStorage : public CShareMemArray<unsigned char> {
public:
    static constexpr std::uint32_t kStorageId = 3;

    // variant: an index of another kind for the same file (see
    // MakeShareMemNames); its tables carry the same variant.
    explicit CStatusStorage(std::u16string_view path, std::u16string_view variant = {});
    const std::u16string& Variant() const noexcept { return variant_; }
    ~CStatusStorage() override;

    // Every field zero but the three name capacities (1024); padding untouched.
    static void ResetRecord(StatusRecord& record) noexcept;
    // The file identity fields, and back (nothing when they are all zero).
    static void SetRecordIdentity(StatusRecord& record, const QETPlatform::FileIdentity& identity) noexcept;
    static std::optional<QETPlatform::FileIdentity> RecordIdentity(const StatusRecord& record) noexcept;
    // Fills the three path fields; a path of 1024 units or more is cut to 1023
    // so that the field stays zero-terminated.
    static void SetRecordPath(StatusRecord& record, std::u16string_view path) noexcept;

    // Copy the record out of / into the section; no lock.  False with no view
    // or on an access fault.
    bool ReadRecord(StatusRecord& record) noexcept;
    bool WriteRecord(const StatusRecord& record) noexcept;
    // WriteRecord under the status mutex (the last step of a publication).
    // Every operation here that takes the mutex waits for it at most
    // kMutexWait (kCheckWait where said) and fails when the time runs out.
    bool WriteRecordLocked(const StatusRecord& record) noexcept;

    // Under the status mutex: reads the record into *record and, when *claim
    // is true on entry, claims the file (status 2) if nobody holds it: status
    // 0 or 3, or status 2 whose builder is no longer alive (it died without
    // marking its build abandoned).  *claim tells whether the claim was
    // granted.  False when the record cannot be read.  With `busy`, the mutex
    // is waited for at most kCheckWait: a holder that is stopped keeps it, and
    // the caller has to stay free to poll (and to be cancelled); *busy tells
    // that the time ran out, nothing was read and the claim was not tried.
    bool CheckAndClaim(bool* claim, StatusRecord* record, bool* busy = nullptr) noexcept;
    static constexpr std::chrono::milliseconds kCheckWait{100};
    // Under the status mutex: a reset record with status 3.  Gives up the
    // claim even when the record cannot be written.
    bool MarkAbandoned() noexcept;
    // Under the status mutex (waited for at most kCheckWait): replaces the
    // progress field only.
    bool SetProgress(double percent) noexcept;

    // Reopen, for the status storage: a claim inherited through fork() is
    // the parent's and stays with it.
    void Reopen();

    // Whether this object holds the claim it was granted (see CheckAndClaim).
    bool HoldsClaim() const noexcept { return builder_.Held(); }
    // The process id of the live builder that the last CheckAndClaim found at
    // a status 2 (0 when unknown or when the build is ours).
    long BuilderPid() const noexcept { return builderPid_; }
    // Name of the file's openers' presence object (see IndexPublication.h).
    const std::string& OpenersName() const noexcept { return openersName_; }

private:
    // Held by the claimer from a granted claim until MarkAbandoned or its end:
    // a status 2 whose marker nobody holds was left by a dead builder.
    QETPlatform::LivenessMarker builder_;
    std::u16string variant_;
    std::string builderName_;
    std::string openersName_;
    long builderPid_ = 0;
};

}  // namespace QETStorage
