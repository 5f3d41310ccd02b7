// IQETm2vContainerInspect: the container of a file and the stream served.
#include <string>

#include "delivery/FramePump.h"
#include "indexer/CIndexer.h"
#include "indexer/ContainerHead.h"
#include "platform/OleString.h"
#include "reader/BstrText.h"
#include "reader/Cm2vFile3.h"
#include "reader/GuardedMember.h"

namespace QETReader {

namespace {

LONG KindCode(QETDemux::ContainerKind kind) { return static_cast<LONG>(kind); }

// KindCode passes the demuxer's value on by a plain cast, so these lines tie the two enumerations
// together: renumbering either one stops the build instead of changing what hosts are told.
static_assert(static_cast<LONG>(QETDemux::ContainerKind::Elementary) == QET_CONTAINER_ELEMENTARY);
static_assert(static_cast<LONG>(QETDemux::ContainerKind::SystemStream) == QET_CONTAINER_SYSTEM);
static_assert(static_cast<LONG>(QETDemux::ContainerKind::ProgramStream) == QET_CONTAINER_PROGRAM);
static_assert(static_cast<LONG>(QETDemux::ContainerKind::TransportStream) == QET_CONTAINER_TRANSPORT);
static_assert(static_cast<LONG>(QETDemux::ContainerKind::M2ts) == QET_CONTAINER_M2TS);

}  // namespace

// Works from the file name alone and does not touch container_, so probing leaves what
// get_Container reports as it was. S_FALSE means that the probe itself worked but the head is
// unservable: kind and summary are still filled in, and the stream is 0.
HRESULT Cm2vFile3::ProbeFile(BSTR fileName, LONG requested, LONG* pKind, LONG* pStream, BSTR* pSummary) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pKind || !pStream || !pSummary) return E_POINTER;
        *pKind = QET_CONTAINER_ELEMENTARY;
        *pStream = 0;
        *pSummary = nullptr;
        // The cast to unsigned below would turn -1 into 4294967295 and ask for a stream of that
        // id.
        if (requested < 0) return E_INVALIDARG;
        NM2VIndexer::ContainerHead head;
        const QETPlatform::ErrorCode code = NM2VIndexer::ProbeContainerHead(
            QETPlatform::FromOleString(fileName), static_cast<std::uint32_t>(requested), &head);
        if (code != QETPlatform::ErrorCode::None) return ReportError(code);
        *pKind = KindCode(head.report.kind);
        *pStream = head.Unservable() ? 0 : static_cast<LONG>(head.Selection().streamId);
        // Kind and stream are already written here, so a failure to make the text returns with
        // those two set.
        if (const HRESULT hr = QETReader::TextToBstr(head.Summary(), pSummary); hr != S_OK) return hr;
        return head.Unservable() ? S_FALSE : S_OK;
    });
}

// Reads container_ without asking whether a file is open, so S_OK alone does not tell a host that
// one is.
HRESULT Cm2vFile3::get_Container(LONG* pKind, LONG* pStream) {
    ObjectLock lock(objectLock_);
    if (!pKind || !pStream) return E_POINTER;
    const QETDemux::VideoSelection selection = container_.Selection();
    *pKind = KindCode(selection.kind);
    *pStream = static_cast<LONG>(selection.streamId);
    return S_OK;
}

HRESULT Cm2vFile3::get_StreamCount(LONG* pCount) {
    ObjectLock lock(objectLock_);
    if (!pCount) return E_POINTER;
    *pCount = static_cast<LONG>(container_.report.streams.size());
    return S_OK;
}

// index counts from 0: with two streams, 0 and 1 are accepted. A bad index leaves pId and
// pStreamType as the caller had them and pCodec null. The codec text is made last, since it is the
// step that can fail.
HRESULT Cm2vFile3::GetStream(LONG index, LONG* pId, BSTR* pCodec, LONG* pStreamType) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pId || !pCodec || !pStreamType) return E_POINTER;
        *pCodec = nullptr;
        const auto& streams = container_.report.streams;
        if (index < 0 || static_cast<std::size_t>(index) >= streams.size()) return E_INVALIDARG;
        const QETDemux::StreamInfo& stream = streams[static_cast<std::size_t>(index)];
        *pId = static_cast<LONG>(stream.id);
        *pStreamType = stream.streamType;
        return QETReader::TextToBstr(std::string(QETDemux::StreamCodecName(stream.codec)), pCodec);
    });
}

// All three values are -1, with S_FALSE, when there are no counts to give, so that a 0 means none
// were counted. pDroppedPackets adds up three counters: 2 scrambled, 1 PES error and 1 truncated
// give 4.
HRESULT Cm2vFile3::GetDemuxCounts(LONGLONG* pContinuityErrors, LONGLONG* pSyncLosses, LONGLONG* pDroppedPackets) {
    ObjectLock lock(objectLock_);
    if (!pContinuityErrors || !pSyncLosses || !pDroppedPackets) return E_POINTER;
    *pContinuityErrors = *pSyncLosses = *pDroppedPackets = -1;
    QETDemux::DemuxCounters counters;
    if (!indexer_ || !indexer_->ScanDemuxCounters(&counters)) return S_FALSE;
    *pContinuityErrors = static_cast<LONGLONG>(counters.continuityErrors);
    *pSyncLosses = static_cast<LONGLONG>(counters.syncLosses);
    *pDroppedPackets =
        static_cast<LONGLONG>(counters.scrambledPackets + counters.pesErrors + counters.truncatedPackets);
    return S_OK;
}

// Draws on the same scan counters as GetDemuxCounts and keeps its convention of -1 with S_FALSE
// for no counts.
HRESULT Cm2vFile3::GetVideoChanges(LONGLONG* pMoves, LONGLONG* pEnds) {
    ObjectLock lock(objectLock_);
    if (!pMoves || !pEnds) return E_POINTER;
    *pMoves = *pEnds = -1;
    QETDemux::DemuxCounters counters;
    if (!indexer_ || !indexer_->ScanDemuxCounters(&counters)) return S_FALSE;
    *pMoves = static_cast<LONGLONG>(counters.videoMoves);
    *pEnds = static_cast<LONGLONG>(counters.videoEnds);
    return S_OK;
}

// The flag decides, not the value, so a first time stamp of 0 is reported with S_OK.
HRESULT Cm2vFile3::get_FirstPts(LONGLONG* pPts) {
    ObjectLock lock(objectLock_);
    if (!pPts) return E_POINTER;
    *pPts = container_.hasFirstPts ? static_cast<LONGLONG>(container_.firstPts) : -1;
    return container_.hasFirstPts ? S_OK : S_FALSE;
}

// Here the sign decides: a negative answer from the pump is passed on with S_FALSE, and 0 counts
// as a time stamp.
HRESULT Cm2vFile3::get_LastPts(LONGLONG* pPts) {
    ObjectLock lock(objectLock_);
    if (!pPts) return E_POINTER;
    *pPts = pump_ && state_.opened != 0 ? pump_->LastPts() : -1;
    return *pPts >= 0 ? S_OK : S_FALSE;
}

}  // namespace QETReader
