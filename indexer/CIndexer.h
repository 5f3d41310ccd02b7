// The index of one open media file for one reader object.  The first poll
// (PollComplete) finds out through the file's shared status record whether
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
#include <optional>
#include <string>
#include <thread>

#include "QETm2vFile3/Parameters.h"
#include "demux/ContainerKind.h"
#include "demux/Demuxer.h"
#include "index/IndexTable.h"
#include "index/StreamFacts.h"
#include "indexer/SeekLookup.h"
#include "platform/ErrorCode.h"
#include "platform/FileIdentity.h"
#include "platform/ManualResetEvent.h"
#include "platform/Mutex.h"
#include "platform/ProcessStamp.h"
#include "platform/SharedPresence.h"
#include "storage/CStatusStorage.h"
#include "storage/IndexPublication.h"
#include "syntax/Pulldown.h"

namespace NM2VIndexer {

using QETIndex::EntryAnswer;
using QETIndex::EntrySide;
using QETIndex::EntrySpanTable;
using QETIndex::OffsetTable;
using QETIndex::PictureNumberTable;
using QETIndex::PtsTable;
using QETIndex::SeekTable;
using QETIndex::StreamFacts;
using QETPlatform::ErrorCode;
using QETStorage::CStatusStorage;
using QETStorage::HeldTableStorages;
using QETStorage::PublishedFacts;
using QETStorage::StatusRecord;

// How the indexer obtained its index.
enum class IndexSource { None, Scanned, Attached, Restored };

// What one look for the index found (AttachOrStart).
enum class IndexLook {
    Complete,   // attached, or complete here
    Building,   // being built, here or by another indexer
    Unclaimed,  // nobody builds it and the claim could not be written: the next look claims again
};

// Whether the index is shared with the file's other indexers.
enum class ShareState {
    Shared,             // through the shared storages (or not decided yet)
    WaitingForBuilder,  // shared, and another indexer is building it
    Private,            // built here alone; reason says why
};

struct Sharing {
    ShareState state = ShareState::Shared;
    // WaitingForBuilder: the builder's process, 0 if unknown; Private: the
    // builder given up on for want of progress, else 0.
    long builderPid = 0;
    long long stalledMs = 0;  // WaitingForBuilder: since its progress last changed
    std::string reason;       // Private: why the shared index cannot be used
};

// A build of the shared index whose status record has not changed for this
// long no longer holds its waiters: they build the index privately.  A live
// builder changes the record after every piece (a piece's scan and a pause of
// at most kMaxScanPause), so only a stopped or stuck one stays still so long.
inline constexpr std::chrono::seconds kBuilderStallLimit{10};

// Bytes of one scan piece: one progress update and one pause each.
inline constexpr std::uint32_t kScanPieceSize = 52428800;

// The scan's pause after each piece but the last, unless set otherwise; and
// the longest pause that can be set.
inline constexpr std::uint32_t kDefaultScanPause = qetparam::kScanPauseDefaultMs;
inline constexpr std::uint32_t kMaxScanPause = qetparam::kScanPauseMaxMs;

// The piece size that new indexers use when none is given; tests lower it to
// see progress on small streams.  Returns the previous value.
std::uint32_t SetDefaultScanPieceSize(std::uint32_t bytes);
std::uint32_t DefaultScanPieceSize();

// The variant of the shared names an indexer of the file at path made now
// uses: its pulldown mode's and stream's (IndexVariant) and the file's
// identity as it is now.
std::u16string IndexerNamesVariant(const std::u16string& path,
                                   QETSyntax::PulldownMode pulldown = QETSyntax::PulldownMode::Coded,
                                   const QETDemux::VideoSelection& selection = {});

// Locks, in the only order in which they nest (all below the reader's object
// lock; the whole order is written in reader/Cm2vFile3.h): the index lock
// (lock_), then the openers' presence object of the file (an exclusive hold
// while tables close, see IndexPublication.h), then at most one storage
// mutex.  A function given to WithIndex runs with lock_ held and takes no
// lock.  lock_ is not recursive: members that take it never call one another
// with it held; those that run with it held are marked QET_REQUIRES.
// StopScan joins the scan thread, which takes lock_, so it is never called
// with lock_ held.
class CIndexer {
public:
    // An index of another pulldown mode than "coded", or of a stream in a
    // container, is another index of the file: its shared objects carry the
    // mode and the stream in their names (see IndexVariant.h).  The auto
    // request is an index of its own too, which times pictures in the mode
    // its scan decided (Pulldown()).  The names carry the file's identity too,
    // read here: a file rewritten since another reader indexed it meets none
    // of that reader's objects, and its index is built anew while that reader
    // keeps its own.
    explicit CIndexer(std::u16string path, std::uint32_t pieceSize = DefaultScanPieceSize(),
                      QETSyntax::PulldownMode pulldown = QETSyntax::PulldownMode::Coded,
                      const QETDemux::VideoSelection& selection = {});
    ~CIndexer();
    CIndexer(const CIndexer&) = delete;
    CIndexer& operator=(const CIndexer&) = delete;

    // What the shared record gave.  Without a usable shared status the index
    // is built here, privately: Building.  A record whose status code is
    // none that an indexer writes is unusable, like an unreadable one.
    [[nodiscard]] IndexLook AttachOrStart() QET_EXCLUDES(lock_);
    // The poll: AttachOrStart() = Complete with the tables really in place.
    // An attachment whose copies failed reports Complete but is not
    // complete, and the next poll attaches again; after a few such failures
    // the index is built here, privately (Building).
    bool PollComplete() QET_EXCLUDES(lock_);
    // Whether the index is complete here; looks at nothing shared, claims
    // nothing and starts no scan.
    bool IsComplete() QET_EXCLUDES(lock_);
    double GetProgress() QET_EXCLUDES(lock_);
    double GetDuration() QET_EXCLUDES(lock_);

    bool StopScan() QET_EXCLUDES(lock_);

    // Makes an indexer that a child inherited through fork() its own; does
    // nothing in the process that made it (or renewed it last).  The scan
    // thread, if there was one, runs in the parent alone: its handle, the
    // signals it may be waiting on and the index lock it may hold are given
    // up untouched (using them could wait for ever) and made anew.  The
    // shared objects inherited stay the parent's (they close here without
    // their locks).  A complete index is then held in this process's right,
    // attached as another reader attaches (the tables already copied stay);
    // an index still being built is looked for again as a new opener looks
    // for it, and only a private build goes on here, from the start.
    // AttachOrStart and StopScan call it first.
    void RenewAfterFork() QET_EXCLUDES(lock_);

    // Milliseconds the scan thread waits after each piece but the last
    // (capped at kMaxScanPause); read when a scan starts.
    void SetScanPause(std::uint32_t milliseconds);
    std::chrono::milliseconds ScanPause() const;
    // Waits until this indexer's scan has ended with a complete index or a
    // failure (ScanFailure), or the timeout has passed; true in the first case.
    bool WaitForScanOutcome(std::chrono::milliseconds timeout);
    // Publishes the tables and the duration to the file's shared storages;
    // the result is that of the status record write.
    bool Publish() QET_EXCLUDES(lock_);

    // The index's answers to a reposition (see SeekLookup.h), each under one
    // hold of the index lock: the entry for t (relative to the first entry's
    // time), the entry at a position, the entry holding a picture.  Picture
    // numbers only from a complete index.
    EntryAnswer EntryFor(double t, EntrySide side) QET_EXCLUDES(lock_);
    EntryAnswer EntryAt(std::int64_t position) QET_EXCLUDES(lock_);
    EntryAnswer EntryOfPicture(std::int64_t number) QET_EXCLUDES(lock_);
    // Every entry's span (see EntrySpans in SeekLookup.h).
    bool EntrySpans(EntrySpanTable* out) QET_EXCLUDES(lock_);

    // 0 while the scan can still complete; else the error code that ends the
    // opening: 3 when the file cannot be opened, sized or read to its end,
    // 2 when the piece buffer cannot be allocated, FileChanged when the file
    // is not (or no longer) the version read at construction.
    ErrorCode ScanFailure() QET_EXCLUDES(lock_);
    IndexSource Source() QET_EXCLUDES(lock_);
    // False when the status storage could not be used and the index is built
    // privately, unshared.
    bool IsShared() QET_EXCLUDES(lock_);
    Sharing GetSharing() QET_EXCLUDES(lock_);

    // ---- for the settings export and inspection ------------------------
    const std::u16string& Path() const { return path_; }
    // The mode the complete index times pictures in: the one asked for at
    // construction, or for an auto request the one its scan or publication
    // decided (Coded until then).
    QETSyntax::PulldownMode Pulldown() QET_EXCLUDES(lock_);
    // The stream's facts, counted by the scan that built the index; false
    // when the index came without them (published or written by an older
    // build) or is not complete.
    bool Facts(StreamFacts* out) QET_EXCLUDES(lock_);
    const QETDemux::VideoSelection& Selection() const { return selection_; }
    // What this indexer's own scan met in the container; false when it did
    // not scan one (an elementary stream, or an attached or restored index).
    bool ScanDemuxCounters(QETDemux::DemuxCounters* out) QET_EXCLUDES(lock_);
    // The version of the file this index is of, as read at construction;
    // nothing when the file could not be read then.
    const std::optional<QETPlatform::FileIdentity>& Identity() const { return identity_; }
    // Runs f(duration, seek, pts, offsets) under the index lock.
    template <class F>
    decltype(auto) WithIndex(F&& f) QET_EXCLUDES(lock_) {
        QETPlatform::MutexLock lock(lock_);
        return f(static_cast<double>(duration_), static_cast<const SeekTable&>(seek_),
                 static_cast<const PtsTable&>(pts_), static_cast<const OffsetTable&>(offsets_));
    }

    void CopyPictureNumbers(PictureNumberTable& out) QET_EXCLUDES(lock_);

    // ---- for the settings import ----------------------------------------
    // Installs a restored index: tables and duration become final, the
    // indexer counts as complete and publishes.  Returns Publish's result.
    // mode: the one the document's index was built in (for an auto
    // request); facts: the document's, none when it had none.
    bool InstallRestoredIndex(double duration, SeekTable seek, PtsTable pts, OffsetTable offsets,
                              PictureNumberTable numbers = {}, std::optional<QETSyntax::PulldownMode> mode = {},
                              std::optional<StreamFacts> facts = {}) QET_EXCLUDES(lock_);

private:
    // The scan thread: the body inside a shell that turns an exception into a
    // scan failure.
    void ScanThread() QET_EXCLUDES(lock_);
    void ScanThreadBody() QET_EXCLUDES(lock_);
    bool PublishLocked() QET_REQUIRES(lock_);
    void BeginBuildLocked(bool shared, std::string privateReason = {}) QET_REQUIRES(lock_);
    // Notes one look at another indexer's build (the record, or a status mutex
    // held past all reason when record is null); true when that build has
    // stood still for kBuilderStallLimit, and this indexer now builds alone.
    bool GiveUpOnStalledBuilderLocked(const StatusRecord* record) QET_REQUIRES(lock_);
    // Starts the scan thread; there is none (see BeginBuildLocked).
    bool LaunchScanLocked() QET_REQUIRES(lock_);
    void SetScanProgress(double progress) QET_EXCLUDES(lock_);
    // The first step of RenewAfterFork: the parent's scan thread, its
    // signals and the index lock are dropped and made anew.
    void LeaveParentScan();
    // The published index attached again, without replacing the tables.
    bool ReattachLocked() QET_REQUIRES(lock_);
    void EndScanFailed(ErrorCode code) QET_EXCLUDES(lock_);
    // The tables as the seek answers read them.
    IndexTablesView TablesLocked() const QET_REQUIRES(lock_);
    // What publication writes beside the tables, and what an attachment
    // read there: false when it cannot serve this indexer (an auto index
    // whose decided mode is unknown).
    PublishedFacts FactsToPublishLocked() const QET_REQUIRES(lock_);
    bool TakePublishedFactsLocked(const std::optional<PublishedFacts>& read) QET_REQUIRES(lock_);

    QETPlatform::Mutex lock_;
    const std::u16string path_;  // never changes: read without the lock
    const QETSyntax::PulldownMode pulldown_;
    const QETDemux::VideoSelection selection_;
    bool demuxed_ QET_GUARDED_BY(lock_) = false;
    QETDemux::DemuxCounters demuxCounters_ QET_GUARDED_BY(lock_);
    const std::optional<QETPlatform::FileIdentity> identity_;  // before statusStorage_, whose names carry it
    double duration_ QET_GUARDED_BY(lock_) = 0.0;
    double progress_ QET_GUARDED_BY(lock_) = 0.0;
    SeekTable seek_ QET_GUARDED_BY(lock_);
    PtsTable pts_ QET_GUARDED_BY(lock_);
    OffsetTable offsets_ QET_GUARDED_BY(lock_);
    PictureNumberTable pictureNumbers_ QET_GUARDED_BY(lock_);  // empty when the index came without them
    QETSyntax::PulldownMode resolved_ QET_GUARDED_BY(lock_);   // what Pulldown() gives
    std::optional<StreamFacts> facts_ QET_GUARDED_BY(lock_);
    bool complete_ QET_GUARDED_BY(lock_) = false;
    bool building_ QET_GUARDED_BY(lock_) = false;
    HeldTableStorages tableStorages_ QET_GUARDED_BY(lock_);  // seek, PTS, offset
    CStatusStorage statusStorage_ QET_GUARDED_BY(lock_);
    IndexSource source_ QET_GUARDED_BY(lock_) = IndexSource::None;
    bool shared_ QET_GUARDED_BY(lock_) = true;  // false: a private build, nothing published
    std::string privateReason_ QET_GUARDED_BY(lock_);
    std::int32_t lastStatus_ QET_GUARDED_BY(lock_) = QETStorage::StatusEmpty;
    int failedAttachments_ QET_GUARDED_BY(lock_) = 0;  // attachments whose copies failed
    // The build waited on as last seen, and since when it has looked so.
    double seenProgress_ QET_GUARDED_BY(lock_) = -1.0;
    long seenBuilder_ QET_GUARDED_BY(lock_) = 0;
    std::chrono::steady_clock::time_point progressSince_ QET_GUARDED_BY(lock_) = std::chrono::steady_clock::now();
    long stalledBuilder_ QET_GUARDED_BY(lock_) = 0;  // the builder given up on
    ErrorCode scanFailure_ QET_GUARDED_BY(lock_) = ErrorCode::None;
    // Present at the file's openers object while looking for the index.
    QETPlatform::SharedPresence presence_ QET_GUARDED_BY(lock_);

    QETPlatform::ManualResetEvent started_;
    QETPlatform::ManualResetEvent stop_;
    QETPlatform::ManualResetEvent done_;
    QETPlatform::ManualResetEvent settled_;  // done, or failed (scanFailure_ set)
    // Only the caller's thread starts and joins the scan thread.
    std::thread thread_;
    const std::uint32_t pieceSize_;
    std::atomic<std::uint32_t> pauseMs_{kDefaultScanPause};
    QETPlatform::ProcessStamp madeIn_;
};

}  // namespace NM2VIndexer
