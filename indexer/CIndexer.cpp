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
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "indexer/FileScanner.h"
#include "indexer/FinalizeIndex.h"
#include "indexer/IndexVariant.h"
#include "indexer/SeekLookup.h"
#include "platform/File.h"
#include "platform/UserScope.h"

namespace NM2VIndexer {

using QETStorage::kStatusNameCapacity;
using QETStorage::StatusAbandoned;
using QETStorage::StatusComplete;
using QETStorage::StatusEmpty;
using QETStorage::StatusIndexing;

namespace {

std::atomic<std::uint32_t> g_defaultPieceSize{kScanPieceSize};

// Failed attachments after which the tables count as out of reach.
constexpr int kAttachAttempts = 5;

}  // namespace

std::uint32_t SetDefaultScanPieceSize(std::uint32_t bytes) {
    return g_defaultPieceSize.exchange(bytes == 0 ? kScanPieceSize : bytes);
}

std::uint32_t DefaultScanPieceSize() { return g_defaultPieceSize.load(); }

namespace {

// The variant of the shared names with the file's identity after it.
std::u16string WithIdentity(std::u16string variant, const std::optional<QETPlatform::FileIdentity>& identity) {
    if (!variant.empty()) variant += u'_';
    variant += identity ? QETPlatform::IdentityTag(*identity) : std::u16string(u"unknown");
    return variant;
}

}  // namespace

std::u16string IndexerNamesVariant(const std::u16string& path, QETSyntax::PulldownMode pulldown,
                                   const QETDemux::VideoSelection& selection) {
    return WithIdentity(IndexVariant(pulldown, selection), QETPlatform::ReadFileIdentity(path));
}

CIndexer::CIndexer(std::u16string path, std::uint32_t pieceSize, QETSyntax::PulldownMode pulldown,
                   const QETDemux::VideoSelection& selection)
    : path_(std::move(path)),
      pulldown_(pulldown),
      selection_(selection),
      identity_(QETPlatform::ReadFileIdentity(path_)),
      resolved_(pulldown == QETSyntax::PulldownMode::Auto ? QETSyntax::PulldownMode::Coded : pulldown),
      statusStorage_(path_, WithIdentity(IndexVariant(pulldown, selection), identity_)),
      pieceSize_(pieceSize == 0 ? kScanPieceSize : pieceSize) {}

CIndexer::~CIndexer() {
    if (madeIn_.Inherited()) {
        // About to close: nothing to attach again.
        LeaveParentScan();
        madeIn_.Renew();
    }
    StopScan();
    QETPlatform::MutexLock lock(lock_);
    presence_.Leave();
    CloseTables(statusStorage_, tableStorages_);
}

// ---- queries -------------------------------------------------------------

namespace {

// The record names the file it was published for (its path, cut to the
// record's capacity).
bool RecordIsOf(const StatusRecord& record, std::u16string_view path) {
    const std::size_t n = std::min<std::size_t>(path.size(), kStatusNameCapacity - 1);
    std::size_t stored = 0;
    while (stored < static_cast<std::size_t>(kStatusNameCapacity) && record.seekName[stored] != u'\0') ++stored;
    return stored == n && std::u16string_view(record.seekName, stored) == path.substr(0, n);
}

}  // namespace

IndexLook CIndexer::AttachOrStart() {
    RenewAfterFork();
    QETPlatform::MutexLock lock(lock_);
    if (complete_) {
        progress_ = 100.0;
        return IndexLook::Complete;
    }
    if (building_) return IndexLook::Building;

    if (!identity_) {
        // Which version another indexer's index is of cannot be told.
        BeginBuildLocked(false, "the file could not be read when the opening began");
        return IndexLook::Building;
    }
    if (statusStorage_.OpenState() == 0) {
        // No usable shared status: build alone rather than wait for ever.
        std::string why = QETPlatform::UserScope::UnavailableReason();
        BeginBuildLocked(false, why.empty() ? "the status section cannot be made" : std::move(why));
        return IndexLook::Building;
    }
    // Present from before the first look until attached, claimed or gone
    // (the lifetime rule of IndexPublication.h).  Not getting in only loses
    // the guarantee: a lost attachment still builds again.
    if (!presence_.Joined()) presence_.Join(statusStorage_.OpenersName());

    bool claim = true;
    StatusRecord record;
    CStatusStorage::ResetRecord(record);
    bool busy = false;
    if (!statusStorage_.CheckAndClaim(&claim, &record, &busy)) {
        if (busy) {
            // Someone holds the status mutex past all reason (a stopped
            // builder): keep waiting, one poll at a time, but not for ever.
            if (!GiveUpOnStalledBuilderLocked(nullptr)) lastStatus_ = StatusIndexing;
            return IndexLook::Building;
        }
        BeginBuildLocked(false, "the status record cannot be read");
        return IndexLook::Building;
    }
    if (record.status < StatusEmpty || record.status > StatusAbandoned) {
        // No indexer writes such a code: waiting on it would never end.
        BeginBuildLocked(false, "the status record holds the unknown code " + std::to_string(record.status));
        return IndexLook::Building;
    }
    if (claim) BeginBuildLocked(true);

    if (record.status == StatusComplete && !RecordIsOf(record, path_)) {
        // The shared names come from a short hash of the directory: another
        // file can meet under them.  Its index is not this file's.
        BeginBuildLocked(false, "another file's index has the same shared names");
        return IndexLook::Building;
    }
    if (record.status == StatusComplete && CStatusStorage::RecordIdentity(record) != identity_) {
        // The names carry a hash of the identity, which two versions of the
        // file can share; the record holds the identity itself.
        BeginBuildLocked(false, "another version of the file has the same shared names");
        return IndexLook::Building;
    }
    if (record.status == StatusComplete) {
        double duration = 0.0;
        std::optional<PublishedFacts> published;
        complete_ = AttachIndex(statusStorage_, path_, record, seek_, pts_, offsets_, &duration, tableStorages_,
                                &pictureNumbers_, &published);
        complete_ = TakePublishedFactsLocked(published) && complete_;
        duration_ = duration;
        progress_ = 100.0;
        if (complete_) {
            source_ = IndexSource::Attached;
            presence_.Leave();
        } else if (++failedAttachments_ >= kAttachAttempts) {
            // Table storages that could not be had poll after poll (out of
            // descriptors, memory, ...) would keep the opening waiting for ever.
            BeginBuildLocked(false, "the shared index tables cannot be opened");
            return IndexLook::Building;
        }
    } else {
        if (record.status == StatusIndexing && !building_ && GiveUpOnStalledBuilderLocked(&record))
            return IndexLook::Building;
        progress_ = record.progress;
    }
    lastStatus_ = record.status;
    switch (record.status) {
        case StatusComplete:
            return IndexLook::Complete;
        case StatusIndexing:
            return IndexLook::Building;
        default:
            return IndexLook::Unclaimed;
    }
}

bool CIndexer::GiveUpOnStalledBuilderLocked(const StatusRecord* record) {
    const auto now = std::chrono::steady_clock::now();
    const long builder = statusStorage_.BuilderPid();
    // A record held out of reach shows nothing new.
    const double progress = record ? record->progress : seenProgress_;
    if (lastStatus_ != StatusIndexing || progress != seenProgress_ || builder != seenBuilder_) {
        seenProgress_ = progress;
        seenBuilder_ = builder;
        progressSince_ = now;
        return false;
    }
    if (now - progressSince_ < kBuilderStallLimit) return false;
    // The builder may yet resume: its record, claim and tables stay as they
    // are, for it and for those who come later.
    const std::string who =
        builder > 0 ? "process " + std::to_string(builder) : std::string("the process building the shared index");
    BeginBuildLocked(false, who + " has made no progress for " + std::to_string(kBuilderStallLimit.count()) + " s");
    stalledBuilder_ = builder;
    return true;
}

bool CIndexer::PollComplete() {
    if (AttachOrStart() != IndexLook::Complete) return false;
    return IsComplete();
}

bool CIndexer::IsComplete() {
    QETPlatform::MutexLock lock(lock_);
    return complete_;
}

double CIndexer::GetProgress() {
    QETPlatform::MutexLock lock(lock_);
    return progress_;
}

double CIndexer::GetDuration() {
    QETPlatform::MutexLock lock(lock_);
    return duration_;
}

QETSyntax::PulldownMode CIndexer::Pulldown() {
    QETPlatform::MutexLock lock(lock_);
    return resolved_;
}

bool CIndexer::Facts(StreamFacts* out) {
    QETPlatform::MutexLock lock(lock_);
    if (!complete_ || !facts_) return false;
    *out = *facts_;
    return true;
}

PublishedFacts CIndexer::FactsToPublishLocked() const {
    PublishedFacts published;
    published.mode = static_cast<std::int64_t>(resolved_);
    published.known = facts_.has_value();
    if (facts_) published.facts = *facts_;
    return published;
}

bool CIndexer::TakePublishedFactsLocked(const std::optional<PublishedFacts>& read) {
    facts_.reset();
    // Published before the facts were: the mode is the one in the names,
    // unless the names say "auto", which cannot be served without it.
    if (!read) return pulldown_ != QETSyntax::PulldownMode::Auto;
    const auto mode = static_cast<QETSyntax::PulldownMode>(read->mode);
    if (pulldown_ == QETSyntax::PulldownMode::Auto) {
        if (mode == QETSyntax::PulldownMode::Honour) return false;
        resolved_ = mode;
    } else if (mode != pulldown_) {
        return false;
    }
    if (read->known) facts_ = read->facts;
    return true;
}

ErrorCode CIndexer::ScanFailure() {
    QETPlatform::MutexLock lock(lock_);
    return scanFailure_;
}

IndexSource CIndexer::Source() {
    QETPlatform::MutexLock lock(lock_);
    return source_;
}

bool CIndexer::IsShared() {
    QETPlatform::MutexLock lock(lock_);
    return shared_;
}

Sharing CIndexer::GetSharing() {
    QETPlatform::MutexLock lock(lock_);
    Sharing sharing;
    if (!shared_) {
        sharing.state = ShareState::Private;
        sharing.builderPid = stalledBuilder_;
        sharing.reason = privateReason_;
    } else if (!complete_ && !building_ && lastStatus_ == StatusIndexing) {
        sharing.state = ShareState::WaitingForBuilder;
        sharing.builderPid = statusStorage_.BuilderPid();
        sharing.stalledMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - progressSince_)
                .count();
    }
    return sharing;
}

IndexTablesView CIndexer::TablesLocked() const {
    return {seek_, pts_, offsets_, complete_ ? &pictureNumbers_ : nullptr};
}

EntryAnswer CIndexer::EntryFor(double t, EntrySide side) {
    QETPlatform::MutexLock lock(lock_);
    return NM2VIndexer::EntryFor(TablesLocked(), t, side);
}

EntryAnswer CIndexer::EntryAt(std::int64_t position) {
    QETPlatform::MutexLock lock(lock_);
    return NM2VIndexer::EntryAt(TablesLocked(), position);
}

EntryAnswer CIndexer::EntryOfPicture(std::int64_t number) {
    QETPlatform::MutexLock lock(lock_);
    return NM2VIndexer::EntryOfPicture(TablesLocked(), number);
}

bool CIndexer::EntrySpans(EntrySpanTable* out) {
    QETPlatform::MutexLock lock(lock_);
    return NM2VIndexer::EntrySpans({seek_, pts_, offsets_, &pictureNumbers_}, duration_, out);
}

// ---- building and publishing -------------------------------------------------

void CIndexer::BeginBuildLocked(bool shared, std::string privateReason) {
    progress_ = 0.0;
    building_ = true;
    shared_ = shared;
    privateReason_ = shared ? std::string() : std::move(privateReason);
    stalledBuilder_ = 0;
    scanFailure_ = ErrorCode::None;
    // A builder no longer looks for the index of others.
    presence_.Leave();
    LaunchScanLocked();
}

bool CIndexer::Publish() {
    QETPlatform::MutexLock lock(lock_);
    return PublishLocked();
}

bool CIndexer::PublishLocked() {
    if (!shared_) return false;
    const PublishedFacts published = FactsToPublishLocked();
    return PublishIndex(statusStorage_, path_, duration_, seek_, pts_, offsets_, tableStorages_, &pictureNumbers_,
                        &published, identity_ ? &*identity_ : nullptr);
}

bool CIndexer::InstallRestoredIndex(double duration, SeekTable seek, PtsTable pts, OffsetTable offsets,
                                    PictureNumberTable numbers, std::optional<QETSyntax::PulldownMode> mode,
                                    std::optional<StreamFacts> facts) {
    QETPlatform::MutexLock lock(lock_);
    if (pulldown_ != QETSyntax::PulldownMode::Auto) mode = pulldown_;
    resolved_ = mode.value_or(QETSyntax::PulldownMode::Coded);
    facts_ = facts;
    duration_ = duration;
    seek_ = std::move(seek);
    pts_ = std::move(pts);
    offsets_ = std::move(offsets);
    pictureNumbers_ = std::move(numbers);
    complete_ = true;
    progress_ = 100.0;
    source_ = IndexSource::Restored;
    shared_ = statusStorage_.OpenState() != 0;
    if (!shared_) {
        privateReason_ = QETPlatform::UserScope::UnavailableReason();
        if (privateReason_.empty()) privateReason_ = "the status section cannot be made";
    }
    return PublishLocked();
}

// ---- the scan thread ---------------------------------------------------------

// Reached with lock_ held, so it must not join a thread that takes lock_.
// It never has to: BeginBuildLocked runs only while building_ is false, and
// building_ is false only before the first build or after StopScan joined the
// last thread.  A thread object found here anyway is refused rather than
// joined under the lock.
bool CIndexer::LaunchScanLocked() {
    if (thread_.joinable()) return false;
    started_.Reset();
    done_.Reset();
    settled_.Reset();
    thread_ = std::thread([this] { ScanThread(); });
    // The thread signals before it first takes lock_.
    started_.Wait();
    return true;
}

bool CIndexer::StopScan() {
    RenewAfterFork();
    if (!thread_.joinable()) return false;
    stop_.Set();
    thread_.join();
    stop_.Reset();
    if (done_.IsSet()) return true;
    QETPlatform::MutexLock lock(lock_);
    if (shared_) statusStorage_.MarkAbandoned();
    building_ = false;
    complete_ = false;
    tableStorages_.Reset();
    return true;
}

// ---- after fork() --------------------------------------------------------------

namespace {

// Thread handles of a parent's threads: a child may neither join nor detach
// them (after fork() the C library reuses those threads' descriptors for the
// child's new threads), and destroying a joinable handle ends the process.
// They stay here, reachable, for the life of the process.
void KeepUnjoined(std::thread&& thread) {
    static std::mutex lock;
    static auto* const kept = new std::vector<std::thread>;
    const std::lock_guard<std::mutex> hold(lock);
    kept->push_back(std::move(thread));
}

// Makes a synchronisation object anew over the old one, which is abandoned
// without its destructor: a mutex held, or a condition waited on, by a thread
// of the parent would keep the destructor (or the next use) waiting for ever.
template <class T>
void MakeAnew(T& object) {
    std::construct_at(&object);
}

}  // namespace

void CIndexer::LeaveParentScan() {
    if (!thread_.joinable()) return;
    KeepUnjoined(std::move(thread_));
    MakeAnew(lock_);
    MakeAnew(started_);
    MakeAnew(stop_);
    MakeAnew(done_);
    MakeAnew(settled_);
}

void CIndexer::RenewAfterFork() {
    if (!madeIn_.Inherited()) return;
    LeaveParentScan();
    madeIn_.Renew();
    QETPlatform::MutexLock lock(lock_);
    presence_.Leave();
    if (!shared_) {
        // Nobody else builds a private index.
        if (building_ && !complete_) {
            building_ = false;
            BeginBuildLocked(false, privateReason_);
        }
        return;
    }
    statusStorage_.Reopen();
    if (complete_) {
        if (!ReattachLocked()) {
            // This copy is the only one left: it stays, unshared.
            tableStorages_.Reset();
            shared_ = false;
            privateReason_ = "the shared index was gone when this process took over its copy";
        }
        return;
    }
    // Looked for again: AttachOrStart waits for the build or attaches to it.
    tableStorages_.Reset();
    building_ = false;
    lastStatus_ = StatusEmpty;
}

bool CIndexer::ReattachLocked() {
    if (statusStorage_.OpenState() == 0) return false;
    presence_.Join(statusStorage_.OpenersName());
    bool claim = false;
    StatusRecord record;
    CStatusStorage::ResetRecord(record);
    bool attached = false;
    if (statusStorage_.CheckAndClaim(&claim, &record) && record.status == StatusComplete && RecordIsOf(record, path_)) {
        SeekTable seek;
        PtsTable pts;
        OffsetTable offsets;
        PictureNumberTable numbers;
        std::optional<PublishedFacts> published;
        double duration = 0.0;
        // The copies already held stay; the storages are held again, the
        // facts' too.
        attached = AttachIndex(statusStorage_, path_, record, seek, pts, offsets, &duration, tableStorages_, &numbers,
                               &published);
    }
    presence_.Leave();
    return attached;
}

void CIndexer::SetScanProgress(double progress) {
    QETPlatform::MutexLock lock(lock_);
    progress_ = progress;
    if (shared_) statusStorage_.SetProgress(progress);
}

void CIndexer::EndScanFailed(ErrorCode code) {
    {
        QETPlatform::MutexLock lock(lock_);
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

// No exception may leave the thread: one ends the scan as a failure that the
// opening reports.
void CIndexer::ScanThread() {
    try {
        ScanThreadBody();
    } catch (const std::bad_alloc&) {
        started_.Set();
        EndScanFailed(ErrorCode::Memory);
    } catch (...) {
        started_.Set();
        EndScanFailed(ErrorCode::Unexpected);
    }
}

void CIndexer::ScanThreadBody() {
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
        QETPlatform::MutexLock lock(lock_);
        path = path_;
    }
    // One small buffer that every step of every piece goes through.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kScanStep]);
    if (!buffer) return EndScanFailed(ErrorCode::Memory);
    QETPlatform::File file = QETPlatform::File::OpenForRead(path);
    if (!file.IsOpen()) return EndScanFailed(ErrorCode::FileAccess);
    std::uint64_t size = 0;
    if (!file.Size(&size)) return EndScanFailed(ErrorCode::FileAccess);
    // The index is of the version the names were made for (of the one opened
    // here when there was none, for a private build), and of nothing written
    // while it was read.
    const auto opened = QETPlatform::StatIdentity(file);
    if (!opened) return EndScanFailed(ErrorCode::FileAccess);
    const QETPlatform::FileIdentity expected = identity_ ? *identity_ : *opened;
    const auto unchanged = [&file, &expected] {
        const auto now = QETPlatform::StatIdentity(file);
        return now && now->SameStat(expected);
    };
    if (!unchanged()) return EndScanFailed(ErrorCode::FileChanged);
    ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::chrono::milliseconds pause = ScanPause();

    CPieceScanner scanner;
    scanner.SetPulldown(pulldown_);
    scanner.SetContainer(selection_);
    std::uint64_t position = 0;
    while (position < size) {
        SetScanProgress(static_cast<double>(position) * 100.0 / static_cast<double>(size));
        if (stop_.IsSet()) return;
        const RangeScan piece = ScanRange(file, position, pieceSize_, buffer.get(), kScanStep, scanner);
        if (piece.readError || piece.bytes == 0) break;
        position += piece.bytes;
        if (position >= size) break;  // nothing is read after the last piece: no pause
        ::posix_fadvise(file.Fd(), static_cast<off_t>(position), static_cast<off_t>(pieceSize_), POSIX_FADV_WILLNEED);
        // The pause between pieces; a stop request ends it early.
        if (pause.count() > 0) stop_.WaitFor(pause);
    }
    // The file changed under the scan, or a read failed: this index can
    // never be right, so the opening must end.
    if (!unchanged()) return EndScanFailed(ErrorCode::FileChanged);
    if (position != size) return EndScanFailed(ErrorCode::FileAccess);
    file.Close();
    buffer.reset();

    SetScanProgress(100.0);
    SeekTable seek;
    double duration = 0.0;
    scanner.Finish();
    // Only a table that cannot grow makes finalisation fail.
    if (!FinalizeIndex(seek, scanner.State(), &duration)) return EndScanFailed(ErrorCode::Memory);
    {
        QETPlatform::MutexLock lock(lock_);
        duration_ = duration;
        seek_ = std::move(seek);
        pts_ = std::move(scanner.Pts());
        offsets_ = std::move(scanner.Offsets());
        pictureNumbers_ = std::move(scanner.PictureNumbers());
        // The scan has turned an auto request into the mode it decided.
        resolved_ = scanner.State().pulldown;
        facts_.reset();
        if (scanner.State().factsKnown) facts_ = scanner.State().facts;
        if (const QETDemux::DemuxCounters* counters = scanner.DemuxCounters()) {
            demuxed_ = true;
            demuxCounters_ = *counters;
        }
        complete_ = true;
        source_ = IndexSource::Scanned;
        PublishLocked();
    }
    done_.Set();
    settled_.Set();
}

bool CIndexer::ScanDemuxCounters(QETDemux::DemuxCounters* out) {
    QETPlatform::MutexLock lock(lock_);
    if (!demuxed_) return false;
    *out = demuxCounters_;
    return true;
}

void CIndexer::CopyPictureNumbers(PictureNumberTable& out) {
    QETPlatform::MutexLock lock(lock_);
    if (out.CopyFrom(pictureNumbers_) != ErrorCode::None) out.RemoveAll();
}

}  // namespace NM2VIndexer
