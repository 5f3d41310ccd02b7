#include "indexer/CIndexer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>

#include "indexer/FileScanner.h"
#include "indexer/FinalizeIndex.h"
#include "indexer/SeekLookup.h"
#include "platform/File.h"

namespace NM2VIndexer {

namespace {

std::atomic<std::uint32_t> g_defaultPieceSize{kScanPieceSize};

}  // namespace

std::uint32_t SetDefaultScanPieceSize(std::uint32_t bytes) {
    return g_defaultPieceSize.exchange(bytes == 0 ? kScanPieceSize : bytes);
}

std::uint32_t DefaultScanPieceSize() { return g_defaultPieceSize.load(); }

CIndexer::CIndexer(std::u16string path, std::uint32_t pieceSize)
    : path_(std::move(path)), statusStorage_(path_), pieceSize_(pieceSize == 0 ? kScanPieceSize : pieceSize) {}

CIndexer::~CIndexer() {
    StopScan();
    std::lock_guard<std::mutex> lock(lock_);
    tableStorages_.Reset();
}

// ---- queries -------------------------------------------------------------

std::int32_t CIndexer::AttachOrStart() {
    std::lock_guard<std::mutex> lock(lock_);
    if (complete_) {
        progress_ = 100.0;
        return StatusComplete;
    }
    if (building_) return StatusIndexing;

    bool claim = true;
    StatusRecord record;
    CStatusStorage::ResetRecord(record);
    if (statusStorage_.OpenState() == 0 || !statusStorage_.CheckAndClaim(&claim, &record)) {
        // No usable shared status: build alone rather than wait for ever.
        BeginBuildLocked(false);
        return StatusIndexing;
    }
    if (claim) BeginBuildLocked(true);

    if (record.status == StatusComplete) {
        double duration = 0.0;
        complete_ = AttachIndex(statusStorage_, path_, record, seek_, pts_, offsets_, &duration, tableStorages_);
        duration_ = duration;
        progress_ = 100.0;
        if (complete_) source_ = IndexSource::Attached;
    } else {
        progress_ = record.progress;
    }
    return record.status;
}

bool CIndexer::IsComplete() {
    if (AttachOrStart() != StatusComplete) return false;
    std::lock_guard<std::mutex> lock(lock_);
    return complete_;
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

// ---- building and publishing -------------------------------------------------

void CIndexer::BeginBuildLocked(bool shared) {
    progress_ = 0.0;
    building_ = true;
    shared_ = shared;
    scanFailure_ = 0;
    StartScan();
}

bool CIndexer::Publish() {
    std::lock_guard<std::mutex> lock(lock_);
    return PublishLocked();
}

bool CIndexer::PublishLocked() {
    if (!shared_) return false;
    return PublishIndex(statusStorage_, path_, duration_, seek_, pts_, offsets_, tableStorages_);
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
    shared_ = statusStorage_.OpenState() != 0;
    return PublishLocked();
}

// ---- the scan thread ---------------------------------------------------------

bool CIndexer::StartScan() {
    StopScan();
    started_.Reset();
    done_.Reset();
    settled_.Reset();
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
    if (shared_) statusStorage_.MarkAbandoned();
    building_ = false;
    complete_ = false;
    tableStorages_.Reset();
    return true;
}

void CIndexer::SetScanProgress(double progress) {
    std::lock_guard<std::mutex> lock(lock_);
    progress_ = progress;
    if (shared_) statusStorage_.SetProgress(progress);
}

void CIndexer::EndScanFailed(std::uint32_t code) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        scanFailure_ = code;
    }
    settled_.Set();
}

void CIndexer::SetScanPause(std::uint32_t milliseconds) {
    pauseMs_.store(std::min(milliseconds, kMaxScanPause), std::memory_order_relaxed);
}

std::chrono::milliseconds CIndexer::ScanPause() const {
    return std::chrono::milliseconds(pauseMs_.load(std::memory_order_relaxed));
}

bool CIndexer::WaitForScanOutcome(std::chrono::milliseconds timeout) { return settled_.WaitFor(timeout); }

void CIndexer::ScanThread() {
    // Lowest normal priority for this thread alone (Linux applies the nice
    // value per thread); not an idle class, since the thread takes the index
    // lock and the status mutex between pieces.
    const id_t self = static_cast<id_t>(::gettid());
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno != 0) nice = 0;
    ::setpriority(PRIO_PROCESS, self, std::min(nice + 10, 19));
    started_.Set();

    std::u16string path;
    {
        std::lock_guard<std::mutex> lock(lock_);
        path = path_;
    }
    // One small buffer that every step of every piece goes through.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kScanStep]);
    if (!buffer) return EndScanFailed(2);
    QETPlatform::File file = QETPlatform::File::OpenForRead(path);
    if (!file.IsOpen()) return EndScanFailed(3);
    std::uint64_t size = 0;
    if (!file.Size(&size)) return EndScanFailed(3);
    ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::chrono::milliseconds pause = ScanPause();

    CPieceScanner scanner;
    std::uint64_t position = 0;
    while (position < size) {
        SetScanProgress(static_cast<double>(position) * 100.0 / static_cast<double>(size));
        if (stop_.IsSet()) return;
        const RangeScan piece = ScanRange(file, position, pieceSize_, buffer.get(), kScanStep, scanner);
        if (piece.readError || piece.bytes == 0) break;
        position += piece.bytes;
        if (position >= size) break;  // nothing is read after the last piece: no pause
        ::posix_fadvise(file.Fd(), static_cast<off_t>(position), static_cast<off_t>(pieceSize_),
                        POSIX_FADV_WILLNEED);
        // The pause between pieces; a stop request ends it early.
        if (pause.count() > 0) stop_.WaitFor(pause);
    }
    // The file shrank or grew under the scan, or a read failed: this index
    // can never be right, so the opening must end.
    if (position != size) return EndScanFailed(3);
    file.Close();
    buffer.reset();

    SetScanProgress(100.0);
    SeekTable seek;
    double duration = 0.0;
    scanner.Finish();
    // Only a table that cannot grow makes finalisation fail.
    if (!FinalizeIndex(seek, scanner.State(), &duration)) return EndScanFailed(2);
    {
        std::lock_guard<std::mutex> lock(lock_);
        duration_ = duration;
        seek_ = std::move(seek);
        pts_ = std::move(scanner.Pts());
        offsets_ = std::move(scanner.Offsets());
        pictureNumbers_ = std::move(scanner.PictureNumbers());
        complete_ = true;
        source_ = IndexSource::Scanned;
        PublishLocked();
    }
    done_.Set();
    settled_.Set();
}

bool CIndexer::EntryPictureNumber(std::int64_t offset, std::int64_t* number, std::int64_t* count) {
    std::lock_guard<std::mutex> lock(lock_);
    const std::uint32_t n = offsets_.Length();
    if (!complete_ || pictureNumbers_.Length() != n + 1 || n == 0) return false;
    std::uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (offsets_[mid] < offset) lo = mid + 1; else hi = mid;
    }
    if (lo >= n || offsets_[lo] != offset) return false;
    *number = pictureNumbers_[lo];
    *count = pictureNumbers_[n];
    return true;
}

std::int64_t CIndexer::FindEntryOfPicture(std::int64_t number, double* pts, std::int64_t* entryNumber) {
    std::lock_guard<std::mutex> lock(lock_);
    const std::uint32_t n = offsets_.Length();
    if (!complete_ || pictureNumbers_.Length() != n + 1 || n == 0 || pts_.Length() != n) return -1;
    if (number < 0 || number >= pictureNumbers_[n]) return -1;
    // The last entry whose first picture is at or before the number.
    std::uint32_t lo = 0, hi = n;
    while (hi - lo > 1) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (pictureNumbers_[mid] <= number) lo = mid; else hi = mid;
    }
    *pts = pts_[lo];
    *entryNumber = pictureNumbers_[lo];
    return offsets_[lo];
}

}  // namespace NM2VIndexer
