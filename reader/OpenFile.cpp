// OpenFile, first phase: obtain a complete index (restored from the settings
// document, attached to another reader's, or scanned), raising progress events
// through which the host may cancel; then the delivery chain.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "indexer/CIndexer.h"
#include "indexer/ProbeStream.h"
#include "platform/MakeOwned.h"
#include "platform/OleString.h"
#include "reader/Cm2vFile3.h"
#include "reader/ErrorReport.h"
#include "reader/GuardedMember.h"
#include "settings/SettingsImport.h"

namespace QETReader {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

LONG PollPercent(double progress) {
    // Progress 0..100 maps onto 20..90, truncated toward zero.
    return static_cast<LONG>(progress / 100.0 * 70.0 + 20.0);
}

LONG ToInspectSource(NM2VIndexer::IndexSource source) {
    switch (source) {
        case NM2VIndexer::IndexSource::Scanned:
            return QET_INDEX_SCANNED;
        case NM2VIndexer::IndexSource::Attached:
            return QET_INDEX_ATTACHED;
        case NM2VIndexer::IndexSource::Restored:
            return QET_INDEX_RESTORED;
        case NM2VIndexer::IndexSource::None:
            break;
    }
    return QET_INDEX_NONE;
}

}  // namespace

HRESULT Cm2vFile3::OpenFile(BSTR fileName) {
    CloseFile();
    return GuardedMember(*this, [&] {
        ObjectLock lock(objectLock_);
        // Another thread may have completed an opening between the two steps.
        if (state_.opened != 0) return ReportError(QETPlatform::ErrorCode::InvalidOperation);
        return OpenFileLocked(fileName);
    });
}

HRESULT Cm2vFile3::OpenFileLocked(BSTR fileNameText) {
    const std::u16string fileName = QETPlatform::FromOleString(fileNameText);
    indexSource_ = QET_INDEX_NONE;
    settingsRefusal_.clear();

    SHORT cancel = 0;
    FireProcessVideoFile(1, 0, &cancel);
    if (cancel != 0) return ReportCancelled();
    if (const HRESULT refused = ProbeContainerForOpening(fileName); refused != S_OK) return refused;

    // Read here, under the object lock, which the making does not see.
    const QETSyntax::PulldownMode pulldown = pulldown_;
    const QETDemux::VideoSelection selection = container_.Selection();
    const QETPlatform::ErrorCode made = QETPlatform::MakeOwned(indexer_, [&] {
        return std::make_unique<NM2VIndexer::CIndexer>(fileName, NM2VIndexer::DefaultScanPieceSize(), pulldown,
                                                       selection);
    });
    // An indexer that cannot be had for want of memory is reported as one
    // that is not there.
    if (made == QETPlatform::ErrorCode::Memory) return ReportError(QETPlatform::ErrorCode::NotInstalled);
    if (made != QETPlatform::ErrorCode::None) return ReportError(made);
    indexer_->SetScanPause(scanPause_);

    if (!RestoreIndexFromSettings()) {
        // A head the probe cannot read leaves the time base to the complete
        // index; the scan meets the same file and reports what keeps it.
        static_cast<void>(NM2VIndexer::ProbeStream(fileName, state_.timeBase, container_.Selection()));
        while (!indexer_->PollComplete()) {
            // A scan that cannot finish would leave this loop waiting for ever.
            if (const QETPlatform::ErrorCode failure = indexer_->ScanFailure();
                failure != QETPlatform::ErrorCode::None) {
                indexer_.reset();
                return ReportError(failure);
            }
            // Until the next poll, or sooner when this reader's own scan ends
            // (complete or failed): the loop then checks again at once.
            if (indexer_->WaitForScanOutcome(kPollInterval)) continue;
            FireProcessVideoFile(1, PollPercent(indexer_->GetProgress()), &cancel);
            if (cancel != 0) {
                indexer_.reset();
                return ReportCancelled();
            }
        }
    }
    indexSource_ = ToInspectSource(indexer_->Source());

    FireProcessVideoFile(1, 90, &cancel);
    if (cancel != 0) return ReportCancelled();

    state_.duration = indexer_->GetDuration();
    // The timeline's 0 is the first entry's time.  The probe finds it from
    // the head alone, which can fall short when the pictures that settle that
    // time lie past the probe's limit: the complete index has the last word.
    double firstEntryTime = 0.0;
    if (indexer_->WithIndex([&firstEntryTime](double, const auto&, const auto& pts, const auto&) {
            if (pts.Length() == 0) return false;
            firstEntryTime = pts[0];
            return true;
        }))
        state_.timeBase = firstEntryTime;
    return OpenDeliveryChain(fileName);
}

HRESULT Cm2vFile3::ProbeContainerForOpening(const std::u16string& fileName) {
    container_ = NM2VIndexer::ContainerHead();
    // A file whose head cannot be read is left to the opening's own steps,
    // which report it as they always have.
    if (NM2VIndexer::ProbeContainerHead(fileName, videoStream_, &container_) != QETPlatform::ErrorCode::None) {
        container_ = NM2VIndexer::ContainerHead();
        return S_OK;
    }
    if (!container_.Unservable()) return S_OK;
    // A container with nothing the reader can serve: say what it holds
    // rather than hand its bytes to the video parser.
    const QETPlatform::ErrorCode code = container_.report.video >= 0 && container_.report.scrambled
                                            ? QETPlatform::ErrorCode::DvdProtected
                                            : QETPlatform::ErrorCode::VideoFormatUnsupported;
    const std::string summary = container_.Summary();
    const std::u16string message(summary.begin(), summary.end());
    container_ = NM2VIndexer::ContainerHead();
    return QETReader::ReportErrorObject(QETReader::LookupError(code).result, message.c_str());
}

// True when the settings document the host set gave a whole index, which the
// new indexer now holds as complete and has published.  The import writes the
// time base as soon as it has read it, so a document rejected at its tables
// still leaves its time base for the probe to keep or replace.  Tables are
// decoded aside and installed only whole: a rejected document leaves nothing
// in the indexer for the scan or an attachment to replace.
bool Cm2vFile3::RestoreIndexFromSettings() {
    if (settingsDocument_.empty()) return false;
    double duration = 0.0;
    QETIndex::SeekTable seek;
    QETIndex::PtsTable pts;
    QETIndex::OffsetTable offsets;
    QETIndex::PictureNumberTable numbers;
    std::string mode;
    QETIndex::StreamFacts facts;
    bool factsKnown = false;
    NM2VSettings::ImportTarget target{duration, seek, pts, offsets, &numbers, &mode};
    target.facts = &facts;
    target.factsKnown = &factsKnown;
    // A document that contradicts the file, or that the file does not bear
    // out, is refused: the opening builds the index, and the inspection
    // interface tells why.
    const NM2VSettings::RestoreFile file{indexer_->Path(), indexer_->Identity(), pulldown_, container_.Selection()};
    NM2VSettings::ImportVerdict verdict =
        NM2VSettings::ImportSettingsForFile(settingsDocument_, file, state_.timeBase, target);
    settingsRefusal_ = std::move(verdict.refusal);
    if (!verdict.Believed()) return false;
    const std::u16string modeName(mode.begin(), mode.end());
    // Another reader that finds the file unpublished would only scan it
    // again: not worth failing the opening for.
    indexer_->InstallRestoredIndex(duration, std::move(seek), std::move(pts), std::move(offsets), std::move(numbers),
                                   QETSyntax::PulldownModeFromName(modeName),
                                   factsKnown ? std::optional<QETIndex::StreamFacts>(facts) : std::nullopt);
    return true;
}

}  // namespace QETReader
