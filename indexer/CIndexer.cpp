#include "indexer/CIndexer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "indexer/FileScanner.h"
#include "indexer/FinalizeIndex.h"
#include "indexer/IndexStorageNames.h"
#include "indexer/SeekLookup.h"
#include "platform/File.h"
#include "storage/IndexStorages.h"

namespace NM2VIndexer {

namespace {

std::atomic<std::uint32_t> g_defaultPieceSize{kScanPieceSize};

constexpr auto kPieceGap = std::chrono::milliseconds(50);

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
using PieceBuffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

// Page-aligned: a misaligned buffer of this size copies from the page cache
// far more slowly.
PieceBuffer AllocatePiece(std::uint32_t size) {
    const std::size_t page = 4096;
    std::size_t bytes = (static_cast<std::size_t>(size) + page - 1) / page * page;
    void* p = nullptr;
    if (bytes == 0 || ::posix_memalign(&p, page, bytes) != 0) return PieceBuffer();
    return PieceBuffer(static_cast<std::uint8_t*>(p));
}

}  // namespace

std::uint32_t SetDefaultScanPieceSize(std::uint32_t bytes) {
    return g_defaultPieceSize.exchange(bytes == 0 ? kScanPieceSize : bytes);
}

std::uint32_t DefaultScanPieceSize() { return g_defaultPieceSize.load(); }

CIndexer::CIndexer(std::u16string path, std::uint32_t pieceSize)
    : path_(std::move(path)),
      statusStorage_(std::make_unique<CStatusStorage>(path_)),
      builderLock_(BuilderLockPath(path_)),
      pieceSize_(pieceSize == 0 ? kScanPieceSize : pieceSize) {}

CIndexer::~CIndexer() {
    StopScan();
    std::lock_guard<std::mutex> lock(lock_);
    DropTableStoragesLocked();
    builderLock_.Release();
}

// ---- queries -------------------------------------------------------------

std::int32_t CIndexer::AttachOrStart() {
    std::lock_guard<std::mutex> lock(lock_);
    if (complete_) {
        progress_ = 100.0;
        return StatusComplete;
    }
    if (building_) return StatusIndexing;

    // Only the holder of the builder lock may claim, so that a record saying
    // "indexing" always has a live holder unless its builder died.
    CBuilderLock::Result mark = builderLock_.TryAcquire();
    bool claim = mark != CBuilderLock::Result::Busy;
    StatusRecord record;
    CStatusStorage::ResetRecord(record);
    if (statusStorage_->OpenState() == 0 || !statusStorage_->CheckAndClaim(&claim, &record)) {
        // No usable shared status: build alone rather than wait for ever.
        builderLock_.Release();
        BeginBuildLocked(false);
        return StatusIndexing;
    }
    if (!claim && mark == CBuilderLock::Result::Acquired && record.status == StatusIndexing) {
        // Nobody holds the builder lock, yet the record says a build runs:
        // its builder is gone.  Take the build over.
        claim = ForceClaimLocked(&record);
    }
    if (claim) {
        BeginBuildLocked(true);
        return StatusIndexing;
    }
    if (mark == CBuilderLock::Result::Acquired) builderLock_.Release();

    if (record.status == StatusComplete) {
        if (AttachLocked(record)) return StatusComplete;
        // The publication's tables are gone with their last holder: build
        // again, if nobody else has started to.
        DropTableStoragesLocked();
        if (builderLock_.TryAcquire() == CBuilderLock::Result::Acquired) {
            if (ForceClaimLocked(&record)) {
                BeginBuildLocked(true);
                return StatusIndexing;
            }
            builderLock_.Release();
        }
        progress_ = 0.0;
        return StatusIndexing;
    }
    progress_ = record.status == StatusIndexing ? record.progress : 0.0;
    return record.status;
}

double CIndexer::GetProgress() {
    std::lock_guard<std::mutex> lock(lock_);
    return progress_;
}

double CIndexer::GetDuration() {
    std::lock_guard<std::mutex> lock(lock_);
    return duration_;
}

std::uint32_t CIndexer::ScanFailure() {
    std::lock_guard<std::mutex> lock(lock_);
    return scanFailure_;
}

IndexSource CIndexer::Source() {
    std::lock_guard<std::mutex> lock(lock_);
    return source_;
}

bool CIndexer::IsShared() {
    std::lock_guard<std::mutex> lock(lock_);
    return shared_;
}

std::int64_t CIndexer::FindEntryBefore(double t, double* pts) {
    std::lock_guard<std::mutex> lock(lock_);
    return NM2VIndexer::FindEntryBefore({seek_, pts_, offsets_}, t, pts);
}

std::int64_t CIndexer::FindEntryAtOrAfter(double t, double* pts) {
    std::lock_guard<std::mutex> lock(lock_);
    return NM2VIndexer::FindEntryAtOrAfter({seek_, pts_, offsets_}, t, pts);
}

// ---- claiming, attaching, publishing ---------------------------------------

bool CIndexer::ForceClaimLocked(StatusRecord* record) {
    if (!statusStorage_->MarkAbandoned()) return false;
    bool claim = true;
    CStatusStorage::ResetRecord(*record);
    return statusStorage_->CheckAndClaim(&claim, record) && claim;
}

void CIndexer::BeginBuildLocked(bool shared) {
    progress_ = 0.0;
    building_ = true;
    shared_ = shared;
    scanFailure_ = 0;
    StartScan();
}

bool CIndexer::AttachLocked(const StatusRecord& record) {
    DropTableStoragesLocked();
    const std::int64_t seekCount = record.seekCount;
    const std::int64_t ptsCount = record.ptsCount;
    const std::int64_t offsetCount = record.offsetCount;
    seekStorage_ = std::make_unique<CSeekStorage>(path_, seekCount);
    ptsStorage_ = std::make_unique<CPTSStorage>(path_, ptsCount);
    offsetStorage_ = std::make_unique<COffsetStorage>(path_, offsetCount);
    bool ok = seekStorage_->ReadTableLocked(seek_);
    ok = ptsStorage_->ReadTableLocked(pts_) && ok;
    ok = offsetStorage_->ReadTableLocked(offsets_) && ok;
    duration_ = record.duration;
    progress_ = 100.0;
    // A table section made just now, or one that holds fewer elements than
    // the record promises, means every publisher has gone: not an index.
    const bool fresh = seekStorage_->OpenState() != 1 || ptsStorage_->OpenState() != 1 ||
                       offsetStorage_->OpenState() != 1 || seek_.Length() != seekCount ||
                       pts_.Length() != ptsCount || offsets_.Length() != offsetCount;
    complete_ = ok && !fresh;
    if (complete_) source_ = IndexSource::Attached;
    return complete_ || !fresh;
}

bool CIndexer::Publish() {
    std::lock_guard<std::mutex> lock(lock_);
    return PublishLocked();
}

bool CIndexer::PublishLocked() {
    if (!shared_) return false;
    StatusRecord record;
    CStatusStorage::ResetRecord(record);
    record.status = StatusComplete;
    record.progress = 100.0;
    record.duration = duration_;
    record.seekCount = seek_.Length();
    record.ptsCount = pts_.Length();
    record.offsetCount = offsets_.Length();
    SetRecordPaths(record, path_);
    DropTableStoragesLocked();
    seekStorage_ = std::make_unique<CSeekStorage>(path_, static_cast<std::int64_t>(seek_.Length()));
    ptsStorage_ = std::make_unique<CPTSStorage>(path_, static_cast<std::int64_t>(pts_.Length()));
    offsetStorage_ = std::make_unique<COffsetStorage>(path_, static_cast<std::int64_t>(offsets_.Length()));
    seekStorage_->WriteTableLocked(seek_);
    ptsStorage_->WriteTableLocked(pts_);
    offsetStorage_->WriteTableLocked(offsets_);
    return statusStorage_->WriteRecordLocked(record);
}

void CIndexer::DropTableStoragesLocked() {
    seekStorage_.reset();
    ptsStorage_.reset();
    offsetStorage_.reset();
}

bool CIndexer::InstallRestoredIndex(double duration, SeekTable seek, PtsTable pts, OffsetTable offsets) {
    std::lock_guard<std::mutex> lock(lock_);
    duration_ = duration;
    seek_ = std::move(seek);
    pts_ = std::move(pts);
    offsets_ = std::move(offsets);
    complete_ = true;
    progress_ = 100.0;
    source_ = IndexSource::Restored;
    return PublishLocked();
}

// ---- the scan thread ---------------------------------------------------------

bool CIndexer::StartScan() {
    StopScan();
    started_.Reset();
    done_.Reset();
    thread_ = std::thread([this] { ScanThread(); });
    started_.Wait();
    return true;
}

bool CIndexer::StopScan() {
    if (!thread_.joinable()) return false;
    stop_.Set();
    thread_.join();
    stop_.Reset();
    if (done_.IsSet()) return true;
    std::lock_guard<std::mutex> lock(lock_);
    if (shared_) statusStorage_->MarkAbandoned();
    builderLock_.Release();
    building_ = false;
    complete_ = false;
    DropTableStoragesLocked();
    return true;
}

void CIndexer::SetScanProgress(double progress) {
    std::lock_guard<std::mutex> lock(lock_);
    progress_ = progress;
    if (shared_) statusStorage_->SetProgress(progress);
}

void CIndexer::EndScanFailed(std::uint32_t code) {
    std::lock_guard<std::mutex> lock(lock_);
    scanFailure_ = code;
}

void CIndexer::ScanThread() {
    started_.Set();
    // Lowest normal priority for this thread alone (Linux applies the nice
    // value per thread); not an idle class, since the thread takes the index
    // lock and the status mutex between pieces.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);

    std::u16string path;
    {
        std::lock_guard<std::mutex> lock(lock_);
        path = path_;
    }
    PieceBuffer buffer = AllocatePiece(pieceSize_);
    if (!buffer) return EndScanFailed(2);
    QETPlatform::File file = QETPlatform::File::OpenForRead(path);
    if (!file.IsOpen()) return EndScanFailed(3);
    std::uint64_t size = 0;
    if (!file.Size(&size)) return EndScanFailed(3);
    ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

    CPieceScanner scanner;
    std::uint64_t position = 0;
    while (position < size) {
        SetScanProgress(static_cast<double>(position) * 100.0 / static_cast<double>(size));
        if (stop_.IsSet()) return;
        std::int64_t got = file.Read(buffer.get(), pieceSize_);
        if (got <= 0) break;
        if (!scanner.ScanPiece(buffer.get(), static_cast<std::uint32_t>(got), position)) return EndScanFailed(2);
        position += static_cast<std::uint64_t>(got);
        if (position < size)
            ::posix_fadvise(file.Fd(), static_cast<off_t>(position), static_cast<off_t>(pieceSize_),
                            POSIX_FADV_WILLNEED);
        // The pause between pieces; a stop request ends it early.
        stop_.WaitFor(kPieceGap);
    }
    // The file shrank or grew under the scan, or a read failed: this index
    // can never be right, so the opening must end.
    if (position != size) return EndScanFailed(3);
    file.Close();
    buffer.reset();

    SetScanProgress(100.0);
    SeekTable seek;
    double duration = 0.0;
    if (!scanner.Finish() || !FinalizeIndex(seek, scanner.State(), &duration)) return EndScanFailed(2);
    {
        std::lock_guard<std::mutex> lock(lock_);
        duration_ = duration;
        seek_ = std::move(seek);
        if (FAILED(pts_.CopyFrom(scanner.Pts())) || FAILED(offsets_.CopyFrom(scanner.Offsets()))) {
            scanFailure_ = 2;
            return;
        }
        complete_ = true;
        source_ = IndexSource::Scanned;
        PublishLocked();
        builderLock_.Release();
    }
    done_.Set();
}

}  // namespace NM2VIndexer
