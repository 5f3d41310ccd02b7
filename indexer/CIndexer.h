// The index of one open media file for one reader object.  The first
// IsComplete call finds out through the file's shared status record whether
// the index exists (attach to it), is being built by another indexer (show its
// progress) or must be built (claim the file and scan it on a background
// thread, then publish the tables).  Afterwards it answers the seek lookups and
// hands its tables to the settings export; the settings import may fill it
// directly instead.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "indexer/IndexTable.h"
#include "platform/ManualResetEvent.h"
#include "storage/CStatusStorage.h"
#include "storage/IndexPublication.h"

namespace NM2VIndexer {

// How the indexer obtained its index.
enum class IndexSource { None, Scanned, Attached, Restored };

// Bytes of one scan piece: one progress update and one pause each.
inline constexpr std::uint32_t kScanPieceSize = 52428800;

// The scan's pause after each piece but the last, unless set otherwise; and
// the longest pause that can be set.
inline constexpr std::uint32_t kDefaultScanPause = 50;
inline constexpr std::uint32_t kMaxScanPause = 1000;

// The piece size that new indexers use when none is given; tests lower it to
// see progress on small streams.  Returns the previous value.
std::uint32_t SetDefaultScanPieceSize(std::uint32_t bytes);
std::uint32_t DefaultScanPieceSize();

class CIndexer {
public:
    explicit CIndexer(std::u16string path, std::uint32_t pieceSize = DefaultScanPieceSize());
    ~CIndexer();
    CIndexer(const CIndexer&) = delete;
    CIndexer& operator=(const CIndexer&) = delete;

    // The status the shared record gave: 1 complete (attached, or complete
    // here), 2 being built (here or elsewhere), 0 or 3 nobody builds it yet.
    // Without a usable shared status the index is built here, privately: 2.
    std::int32_t AttachOrStart();
    // AttachOrStart() = 1 with the tables really in place: an attachment whose
    // copies failed reports 1 but is not complete.
    bool IsComplete();
    double GetProgress();
    double GetDuration();

    bool StartScan();
    bool StopScan();

    // Milliseconds the scan thread waits after each piece but the last
    // (capped at kMaxScanPause); read when a scan starts.
    void SetScanPause(std::uint32_t milliseconds);
    std::chrono::milliseconds ScanPause() const;
    // Waits until this indexer's scan has ended with a complete index or a
    // failure (ScanFailure), or the timeout has passed; true in the first case.
    bool WaitForScanOutcome(std::chrono::milliseconds timeout);
    // Publishes the tables and the duration to the file's shared storages;
    // the result is that of the status record write.
    bool Publish();

    // Seek lookups (t relative to the first entry); offset or -1.
    std::int64_t FindEntryBefore(double t, double* pts);
    std::int64_t FindEntryAtOrAfter(double t, double* pts);

    // 0 while the scan can still complete; else the error code that ends the
    // opening: 3 when the file cannot be opened, sized or read to its end,
    // 2 when the piece buffer cannot be allocated.
    std::uint32_t ScanFailure();
    IndexSource Source();
    // False when the status storage could not be used and the index is built
    // privately, unshared.
    bool IsShared();

    // ---- for the settings export and inspection ------------------------
    const std::u16string& Path() const { return path_; }
    // Runs f(duration, seek, pts, offsets) under the index lock.
    template <class F>
    decltype(auto) WithIndex(F&& f) {
        std::lock_guard<std::mutex> lock(lock_);
        return f(static_cast<double>(duration_), static_cast<const SeekTable&>(seek_),
                 static_cast<const PtsTable&>(pts_), static_cast<const OffsetTable&>(offsets_));
    }

    // Picture number of the entry at `offset` (see PictureNumberTable) and the
    // stream's picture count; false when the index has no numbers for it.
    bool EntryPictureNumber(std::int64_t offset, std::int64_t* number, std::int64_t* count);
    // Offset of the entry holding picture `number`, its presentation time and
    // its own picture number; -1 when there is none.
    std::int64_t FindEntryOfPicture(std::int64_t number, double* pts, std::int64_t* entryNumber);

    // ---- for the settings import ----------------------------------------
    // Installs a restored index: tables and duration become final, the
    // indexer counts as complete and publishes.  Returns Publish's result.
    bool InstallRestoredIndex(double duration, SeekTable seek, PtsTable pts, OffsetTable offsets);

private:
    void ScanThread();
    bool PublishLocked();
    // With the index lock held.
    void BeginBuildLocked(bool shared);
    void SetScanProgress(double progress);
    void EndScanFailed(std::uint32_t code);

    // ---- fields guarded by lock_ ----
    const std::u16string path_;
    double duration_ = 0.0;
    double progress_ = 0.0;
    SeekTable seek_;
    PtsTable pts_;
    OffsetTable offsets_;
    PictureNumberTable pictureNumbers_;  // empty when the index came without them
    bool complete_ = false;
    bool building_ = false;
    HeldTableStorages tableStorages_;  // seek, PTS, offset
    CStatusStorage statusStorage_;
    IndexSource source_ = IndexSource::None;
    bool shared_ = true;  // false: a private build, nothing published
    std::uint32_t scanFailure_ = 0;

    std::mutex lock_;
    QETPlatform::ManualResetEvent started_;
    QETPlatform::ManualResetEvent stop_;
    QETPlatform::ManualResetEvent done_;
    QETPlatform::ManualResetEvent settled_;  // done, or failed (scanFailure_ set)
    std::thread thread_;
    const std::uint32_t pieceSize_;
    std::atomic<std::uint32_t> pauseMs_{kDefaultScanPause};
};

}  // namespace NM2VIndexer
