// The reader object: one per media file a host reads.  It owns the indexer,
// the delivery chain (parser, decoder, file reader, format, pending sample),
// the connection points for progress events and the settings document.
//
// Member bodies are spread over the files of reader/ by concern:
//   Cm2vFile3.cpp          construction, destruction, IUnknown, Status, CloseFile
//   ErrorReport.cpp        ReportError and the direct report
//   OpenFile.cpp           OpenFile, both phases
//   ProgressEvents.cpp     connection points and FireProcessVideoFile
//   FixedMembers.cpp       members with fixed answers and plain accessors
//   DeliveryMembers.cpp    ReadVideo, Seek, SkipVideo, format getters
//   AdditionalParams.cpp   Set/GetAdditionalParam
//   StreamRecognitionMember.cpp Is_m2vFile
//   DispatchMembers.cpp    IDispatch, IProvideClassInfo2
//   IndexInspect.cpp       IQETm2vIndexInspect
//   PictureAccess.cpp      IQETm2vPictureAccess
//   RenewAfterFork.cpp     a reader inherited through fork() made the child's own
//   ContainerInspect.cpp   IQETm2vContainerInspect
//   DeliveryDamage.cpp     IQETm2vDeliveryDamage
//   StreamFactsMembers.cpp IQETm2vStreamFacts
//   PictureTimesMembers.cpp IQETm2vPictureTimes
//
// Locks, in the only order in which they nest:
//   1. objectLock_, this object's lock.  Every member takes it but the three
//      that do nothing and the COM plumbing (IUnknown, IDispatch, class info,
//      connection points); the members reached through Invoke take it
//      themselves.  It is recursive because OpenFile raises progress events
//      with it held, and a host's sink may call back into the reader.
//   2. the indexer's index lock, then the openers' presence object of the
//      file, then at most one storage mutex (their rules: indexer/CIndexer.h).
// A connection point's list lock is a leaf: held to copy a place, never while
// calling out (reader/ConnectionPoint.h).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/Im2vFile3.h"
#include "QETm2vFile3/MediaInterfaces.h"
#include "delivery/DeliveryState.h"
#include "indexer/ContainerHead.h"
#include "platform/ErrorCode.h"
#include "platform/Mutex.h"
#include "reader/ConnectionPoint.h"
#include "reader/IndexerView.h"
#include "syntax/Pulldown.h"

namespace NM2VIndexer {
class CIndexer;
}
namespace QETDelivery {
class CFramePump;
}

namespace QETReader {

class Cm2vFile3 final : public Im2vFile3,
                        public IConnectionPointContainer,
                        public IProvideClassInfo2,
                        public IQETm2vIndexInspect,
                        public IQETm2vPictureAccess,
                        public IQETm2vContainerInspect,
                        public IQETm2vDeliveryDamage,
                        public IQETm2vStreamFacts,
                        public IQETm2vPictureTimes {
public:
    // Created by the class factory.  outer is the controlling unknown when the
    // object is aggregated, else null.
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

    // IUnknown (delegates to the controlling unknown when aggregated)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IQETVideoFileTemplate
    HRESULT STDMETHODCALLTYPE get_Status(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE OpenFile(BSTR fileName) override;
    HRESULT STDMETHODCALLTYPE CreateVideoFile(BSTR fileName) override;
    HRESULT STDMETHODCALLTYPE CloseFile() override;
    HRESULT STDMETHODCALLTYPE SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) override;
    HRESULT STDMETHODCALLTYPE GetAdditionalParam(BSTR ParamName, VARIANT* ParamValue) override;
    HRESULT STDMETHODCALLTYPE ReadVideo(IUnknown** pVideo) override;
    HRESULT STDMETHODCALLTYPE ReadAudio(DOUBLE Duration, IUnknown** pAudio) override;
    HRESULT STDMETHODCALLTYPE ReadAudioSamples(LONG nSamples, IUnknown** pAudio) override;
    HRESULT STDMETHODCALLTYPE ReadData(IUnknown** pData) override;
    HRESULT STDMETHODCALLTYPE WriteVideo(IUnknown* pVideo) override;
    HRESULT STDMETHODCALLTYPE WriteAudio(IUnknown* pAudio) override;
    HRESULT STDMETHODCALLTYPE WriteData(IUnknown* pData) override;
    HRESULT STDMETHODCALLTYPE get_SeekEnabled(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE get_SeekMode(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE put_SeekMode(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE Seek(DOUBLE nVal) override;
    HRESULT STDMETHODCALLTYPE SkipVideo(DOUBLE nVal) override;
    HRESULT STDMETHODCALLTYPE SkipAudio(DOUBLE nVal) override;
    HRESULT STDMETHODCALLTYPE SkipData(DOUBLE nVal) override;
    HRESULT STDMETHODCALLTYPE get_CompressedVideo(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE put_CompressedVideo(VARIANT_BOOL newVal) override;
    HRESULT STDMETHODCALLTYPE get_CompressedAudio(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE put_CompressedAudio(VARIANT_BOOL newVal) override;
    HRESULT STDMETHODCALLTYPE get_CompressedData(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE put_CompressedData(VARIANT_BOOL newVal) override;
    HRESULT STDMETHODCALLTYPE get_videoFormat(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE put_videoFormat(IUnknown* newVal) override;
    HRESULT STDMETHODCALLTYPE get_audioFormat(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE put_audioFormat(IUnknown* newVal) override;
    HRESULT STDMETHODCALLTYPE get_dataFormat(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE put_dataFormat(IUnknown* newVal) override;
    HRESULT STDMETHODCALLTYPE get_videoCurrentTime(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE get_audioCurrentTime(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE get_dataCurrentTime(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE get_videoDuration(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE get_audioDuration(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE get_dataDuration(DOUBLE* pVal) override;
    HRESULT STDMETHODCALLTYPE get_videoTracksCount(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE put_videoTracksCount(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_audioTracksCount(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE put_audioTracksCount(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_dataTracksCount(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE put_dataTracksCount(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_videoTrackNumber(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE put_videoTrackNumber(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_audioTrackNumber(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE put_audioTrackNumber(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_dataTrackNumber(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE put_dataTrackNumber(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_availableVideoFormatsCount(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE get_availableVideoFormat(LONG Index, IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_availableAudioFormatsCount(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE get_availableAudioFormat(LONG Index, IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_availableDataFormatsCount(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE get_availableDataFormat(LONG Index, IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_VideoFrameTrasformFilter(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_ExtraData(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE put_ExtraData(IUnknown* newVal) override;
    HRESULT STDMETHODCALLTYPE get_ExtraDataEnabled(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE put_ExtraDataEnabled(VARIANT_BOOL newVal) override;

    // Im2vFile3
    HRESULT STDMETHODCALLTYPE Is_m2vFile(BSTR fileName, VARIANT_BOOL* Result) override;

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) override;
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

    // IQETm2vIndexInspect
    HRESULT STDMETHODCALLTYPE get_IndexSource(LONG* pSource) override;
    HRESULT STDMETHODCALLTYPE get_TimeBase(DOUBLE* pTimeBase) override;
    HRESULT STDMETHODCALLTYPE get_EntryCount(LONG* pCount) override;
    HRESULT STDMETHODCALLTYPE GetEntry(LONG index, LONGLONG* pOffset, DOUBLE* pPts) override;
    HRESULT STDMETHODCALLTYPE get_SeekTableLength(LONG* pLength) override;
    HRESULT STDMETHODCALLTYPE GetSeekTableEntry(LONG slot, LONGLONG* pEntry) override;
    HRESULT STDMETHODCALLTYPE get_Sharing(LONG* pState, LONG* pBuilderPid, LONG* pStalledMs) override;
    HRESULT STDMETHODCALLTYPE get_SharingReason(BSTR* pReason) override;
    HRESULT STDMETHODCALLTYPE get_SettingsRefusal(BSTR* pReason) override;

    // IQETm2vPictureAccess
    HRESULT STDMETHODCALLTYPE get_PictureCount(LONGLONG* pCount) override;
    HRESULT STDMETHODCALLTYPE GetEntryPictureNumber(LONG index, LONGLONG* pNumber) override;
    HRESULT STDMETHODCALLTYPE GetNextPicture(LONGLONG* pNumber, DOUBLE* pStart) override;
    HRESULT STDMETHODCALLTYPE SeekPicture(LONGLONG number) override;
    HRESULT STDMETHODCALLTYPE SeekPictureAt(DOUBLE time) override;

    // IQETm2vContainerInspect
    HRESULT STDMETHODCALLTYPE ProbeFile(BSTR fileName, LONG requested, LONG* pKind, LONG* pStream,
                                        BSTR* pSummary) override;
    HRESULT STDMETHODCALLTYPE get_Container(LONG* pKind, LONG* pStream) override;
    HRESULT STDMETHODCALLTYPE get_StreamCount(LONG* pCount) override;
    HRESULT STDMETHODCALLTYPE GetStream(LONG index, LONG* pId, BSTR* pCodec, LONG* pStreamType) override;
    HRESULT STDMETHODCALLTYPE GetDemuxCounts(LONGLONG* pContinuityErrors, LONGLONG* pSyncLosses,
                                             LONGLONG* pDroppedPackets) override;
    HRESULT STDMETHODCALLTYPE get_FirstPts(LONGLONG* pPts) override;
    HRESULT STDMETHODCALLTYPE get_LastPts(LONGLONG* pPts) override;
    HRESULT STDMETHODCALLTYPE GetVideoChanges(LONGLONG* pMoves, LONGLONG* pEnds) override;

    // IQETm2vDeliveryDamage
    HRESULT STDMETHODCALLTYPE GetDamage(LONGLONG* pDamaged, LONGLONG* pLost, LONGLONG* pRejected) override;

    // IQETm2vStreamFacts
    HRESULT STDMETHODCALLTYPE GetCodedPictures(LONGLONG* pFrames, LONGLONG* pFields) override;
    HRESULT STDMETHODCALLTYPE GetShownPictures(LONGLONG* pPictures, LONGLONG* pRepeatFirstField,
                                               LONGLONG* pTopFieldFirst, LONGLONG* pProgressiveFrame) override;
    HRESULT STDMETHODCALLTYPE GetCadence(LONGLONG* pInCadence, DOUBLE* pShare) override;

    // IQETm2vPictureTimes
    HRESULT STDMETHODCALLTYPE GetPictureTimes(LONGLONG first, LONG count, DOUBLE* pStarts, DOUBLE* pDurations,
                                              LONG* pFilled) override;

    // The reader's own operations, after the interface members.
    // Turns an internal error code into a result code and the thread's error object.
    HRESULT ReportError(QETPlatform::ErrorCode code);
    // Closes the file; the class is final, so the CloseFile called is its own.
    ~Cm2vFile3();

    // The report for a cancelled opening: 0x8004030E "File Open is cancelled".
    HRESULT ReportCancelled();
    // The result of a member that delivers or moves, after ReportError: S_OK,
    // but the failure when the file changed since it was opened.
    HRESULT ReportDeliveryFailure(QETPlatform::ErrorCode code);

    // Raises ProcessVideoFile on every advised sink; cancel is in and out.
    HRESULT FireProcessVideoFile(LONG id, LONG percent, SHORT* cancel);

private:
    explicit Cm2vFile3(IUnknown* outer);

    // Non-delegating IUnknown, handed to the outer object when aggregated.
    struct InnerUnknown final : IUnknown {
        Cm2vFile3* self;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
    };

    HRESULT InnerQueryInterface(REFIID riid, void** ppv);
    // The steps of OpenFile, run with the object lock held.
    HRESULT OpenFileLocked(BSTR fileName) QET_REQUIRES(objectLock_);
    HRESULT OpenDeliveryChain(const std::u16string& fileName) QET_REQUIRES(objectLock_);
    // In a child forked since the last call (RenewAfterFork.cpp): the
    // failure met on the way back to the reader's place, if any.  Every
    // member that moves or delivers calls it first.
    QETPlatform::ErrorCode RenewAfterFork() QET_REQUIRES(objectLock_);
    // Imports the settings document into the new indexer; true when restored.
    bool RestoreIndexFromSettings() QET_REQUIRES(objectLock_);
    // Finds the container of the file being opened and the stream to serve;
    // a failure or refusal is reported.
    HRESULT ProbeContainerForOpening(const std::u16string& fileName) QET_REQUIRES(objectLock_);
    // The pump that times pictures for GetPictureTimes, made on first use,
    // standing so that it times picture `first` next.  False (nothing
    // changed) when it cannot stand there; *failure: what it met.
    bool PositionTimesPump(std::int64_t first, QETPlatform::ErrorCode* failure) QET_REQUIRES(objectLock_);

    using ObjectLock = QETPlatform::RecursiveMutexLock;

    // ---- reader fields ----------------------------------------------------
    QETPlatform::RecursiveMutex objectLock_;
    // opened flag, duration, current time, time base, compressed mode, seek mode
    QETDelivery::DeliveryState state_ QET_GUARDED_BY(objectLock_);
    std::unique_ptr<NM2VIndexer::CIndexer> indexer_ QET_GUARDED_BY(objectLock_);
    // What the pump asks of indexer_; the pump runs with the lock held.
    CIndexerView indexView_{indexer_};
    // parser, file reader, format, decoder, pending sample
    std::unique_ptr<QETDelivery::CFramePump> pump_ QET_GUARDED_BY(objectLock_);
    // A second chain over the same file and index that times pictures
    // without decoding (GetPictureTimes), on a timeline of its own; the
    // number of the picture it times next, -1 before the first call.
    QETDelivery::DeliveryState timesState_ QET_GUARDED_BY(objectLock_);
    std::unique_ptr<QETDelivery::CFramePump> timesPump_ QET_GUARDED_BY(objectLock_);
    std::int64_t timesNext_ QET_GUARDED_BY(objectLock_) = -1;
    // The settings document as the host set it, in UTF-8: the one copy the
    // import reads.
    std::string settingsDocument_ QET_GUARDED_BY(objectLock_);
    LONG indexSource_ QET_GUARDED_BY(objectLock_) = QET_INDEX_NONE;
    // Why the last opening's document was refused.
    std::string settingsRefusal_ QET_GUARDED_BY(objectLock_);
    // Additional parameters "ScanPause" (ms) and "DecoderThreads" (0: automatic).
    std::uint32_t scanPause_ QET_GUARDED_BY(objectLock_);
    int decoderThreads_ QET_GUARDED_BY(objectLock_) = 0;
    // The "Pulldown" parameter: the mode of the next opening's index.
    QETSyntax::PulldownMode pulldown_ QET_GUARDED_BY(objectLock_) = QETSyntax::PulldownMode::Coded;
    // The "VideoStream" parameter: the container stream the next opening
    // serves (0: the first MPEG-1/2 video stream).
    std::uint32_t videoStream_ QET_GUARDED_BY(objectLock_) = 0;
    // The container of the open (or opening) file, as its head showed it.
    NM2VIndexer::ContainerHead container_ QET_GUARDED_BY(objectLock_);

    // ---- COM plumbing -----------------------------------------------------
    std::atomic<ULONG> refCount_{1};
    InnerUnknown inner_;
    IUnknown* outer_;  // controlling unknown: the outer object or &inner_
    CConnectionPoint eventsPoint_;
    CConnectionPoint propertyNotifyPoint_;

    friend struct InnerUnknown;
};

}  // namespace QETReader
