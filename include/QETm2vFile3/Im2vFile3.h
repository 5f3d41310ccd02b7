// The reader object's interfaces: the family media-file interface
// IQETVideoFileTemplate, the reader's own Im2vFile3, the progress event
// interface, and the library's identifiers and exported entry points.
#pragma once

#include "ComInterfaces.h"

QET_DEFINE_GUID(LIBID_QETm2vFile3Lib, 0xCD9EDAC3, 0x9B4D, 0x4332, 0xB9, 0x3B, 0xBF, 0x8E, 0x4D, 0x23, 0x64, 0x5A);
QET_DEFINE_GUID(APPID_QETm2vFile3, 0xCD9EDAC3, 0x9B4D, 0x4332, 0xB9, 0x3B, 0xBF, 0x8E, 0x4D, 0x23, 0x64, 0x5A);
QET_DEFINE_GUID(CLSID_Cm2vFile3, 0xEEECE72A, 0x5034, 0x4128, 0x8F, 0x00, 0xB7, 0xA5, 0x36, 0xAB, 0x03, 0xAF);
QET_DEFINE_GUID(IID_Im2vFile3, 0x94152BDE, 0xB251, 0x49D5, 0xAA, 0x35, 0x49, 0x86, 0x20, 0x07, 0x58, 0xD1);
QET_DEFINE_GUID(IID_IQETVideoFileTemplate, 0xE3C3ABBC, 0xB5B3, 0x4054, 0x87, 0x15, 0xAC, 0x8F, 0x2A, 0x60, 0xD4, 0xF0);
QET_DEFINE_GUID(DIID__Im2vFile3Events, 0x29F91FA9, 0x0881, 0x4724, 0x88, 0xFB, 0xE0, 0xC4, 0xB1, 0xF1, 0xA2, 0x7D);
// Plain C++ form of the event interface, for hosts that do not implement IDispatch.
QET_DEFINE_GUID(IID_Im2vFile3EventsSink, 0xDE561C28, 0x6A44, 0x44E0, 0x88, 0xE9, 0x09, 0xD9, 0xD6, 0x9B, 0x80, 0x61);
// Read-only view of how the open file's index was obtained and what it holds.
QET_DEFINE_GUID(IID_IQETm2vIndexInspect, 0xB693850E, 0xE97E, 0x46E5, 0x90, 0xC4, 0xCF, 0x7F, 0x20, 0x7F, 0x16, 0xD5);
// Pictures by number: the n-th picture of sequential reading.
QET_DEFINE_GUID(IID_IQETm2vPictureAccess, 0x5C0D3A71, 0x2B84, 0x4F6E, 0x9A, 0x13, 0x7E, 0x44, 0xC2, 0x91, 0x0B, 0x58);
// The container a file's video is carried in, and the stream served.
QET_DEFINE_GUID(IID_IQETm2vContainerInspect, 0x5ADE646B, 0xBB64, 0x47DA, 0x98, 0xB4, 0xC6, 0x94, 0xE5, 0x20, 0x75,
                0x44);
// What reading met that the decoder could not make whole.
QET_DEFINE_GUID(IID_IQETm2vDeliveryDamage, 0x2A6B5F39, 0x2342, 0x479F, 0xB7, 0x0F, 0xE1, 0x49, 0x49, 0x90, 0x1F, 0x12);
// What the scan counted of the stream's pictures beside the index.
QET_DEFINE_GUID(IID_IQETm2vStreamFacts, 0x085E932D, 0x88AF, 0x46A3, 0x8E, 0x87, 0xA8, 0x11, 0x80, 0x6C, 0x86, 0x7C);
// Pictures' times without decoding them.
QET_DEFINE_GUID(IID_IQETm2vPictureTimes, 0x169F4B1B, 0xEB3E, 0x4AE4, 0x94, 0x82, 0xE5, 0x87, 0xD3, 0x5B, 0x98, 0x43);

inline constexpr const char16_t* QETm2vFile3_ProgID = u"QETm2vFile3.m2vFile3.1";
inline constexpr const char16_t* QETm2vFile3_VersionIndependentProgID = u"QETm2vFile3.m2vFile3";

// Dispatch id of the one event method.
constexpr DISPID DISPID_ProcessVideoFile = 1;

struct IQETVideoFileTemplate : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Status(LONG* pVal) = 0;                                   // 300001
    virtual HRESULT STDMETHODCALLTYPE OpenFile(BSTR fileName) = 0;                                  // 300002
    virtual HRESULT STDMETHODCALLTYPE CreateVideoFile(BSTR fileName) = 0;                           // 300003
    virtual HRESULT STDMETHODCALLTYPE CloseFile() = 0;                                              // 300004
    virtual HRESULT STDMETHODCALLTYPE SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) = 0;   // 300005
    virtual HRESULT STDMETHODCALLTYPE GetAdditionalParam(BSTR ParamName, VARIANT* ParamValue) = 0;  // 300006
    virtual HRESULT STDMETHODCALLTYPE ReadVideo(IUnknown** pVideo) = 0;                             // 300007
    virtual HRESULT STDMETHODCALLTYPE ReadAudio(DOUBLE Duration, IUnknown** pAudio) = 0;            // 300008
    virtual HRESULT STDMETHODCALLTYPE ReadAudioSamples(LONG nSamples, IUnknown** pAudio) = 0;       // 300009
    virtual HRESULT STDMETHODCALLTYPE ReadData(IUnknown** pData) = 0;                               // 300010
    virtual HRESULT STDMETHODCALLTYPE WriteVideo(IUnknown* pVideo) = 0;                             // 300011
    virtual HRESULT STDMETHODCALLTYPE WriteAudio(IUnknown* pAudio) = 0;                             // 300012
    virtual HRESULT STDMETHODCALLTYPE WriteData(IUnknown* pData) = 0;                               // 300013
    virtual HRESULT STDMETHODCALLTYPE get_SeekEnabled(VARIANT_BOOL* pVal) = 0;                      // 300014
    virtual HRESULT STDMETHODCALLTYPE get_SeekMode(LONG* pVal) = 0;                                 // 300015
    virtual HRESULT STDMETHODCALLTYPE put_SeekMode(LONG newVal) = 0;                                // 300015
    virtual HRESULT STDMETHODCALLTYPE Seek(DOUBLE nVal) = 0;                                        // 300016
    virtual HRESULT STDMETHODCALLTYPE SkipVideo(DOUBLE nVal) = 0;                                   // 300017
    virtual HRESULT STDMETHODCALLTYPE SkipAudio(DOUBLE nVal) = 0;                                   // 300018
    virtual HRESULT STDMETHODCALLTYPE SkipData(DOUBLE nVal) = 0;                                    // 300019
    virtual HRESULT STDMETHODCALLTYPE get_CompressedVideo(VARIANT_BOOL* pVal) = 0;                  // 300020
    virtual HRESULT STDMETHODCALLTYPE put_CompressedVideo(VARIANT_BOOL newVal) = 0;                 // 300020
    virtual HRESULT STDMETHODCALLTYPE get_CompressedAudio(VARIANT_BOOL* pVal) = 0;                  // 300021
    virtual HRESULT STDMETHODCALLTYPE put_CompressedAudio(VARIANT_BOOL newVal) = 0;                 // 300021
    virtual HRESULT STDMETHODCALLTYPE get_CompressedData(VARIANT_BOOL* pVal) = 0;                   // 300022
    virtual HRESULT STDMETHODCALLTYPE put_CompressedData(VARIANT_BOOL newVal) = 0;                  // 300022
    virtual HRESULT STDMETHODCALLTYPE get_videoFormat(IUnknown** pVal) = 0;                         // 300023
    virtual HRESULT STDMETHODCALLTYPE put_videoFormat(IUnknown* newVal) = 0;                        // 300023
    virtual HRESULT STDMETHODCALLTYPE get_audioFormat(IUnknown** pVal) = 0;                         // 300024
    virtual HRESULT STDMETHODCALLTYPE put_audioFormat(IUnknown* newVal) = 0;                        // 300024
    virtual HRESULT STDMETHODCALLTYPE get_dataFormat(IUnknown** pVal) = 0;                          // 300025
    virtual HRESULT STDMETHODCALLTYPE put_dataFormat(IUnknown* newVal) = 0;                         // 300025
    virtual HRESULT STDMETHODCALLTYPE get_videoCurrentTime(DOUBLE* pVal) = 0;                       // 300026
    virtual HRESULT STDMETHODCALLTYPE get_audioCurrentTime(DOUBLE* pVal) = 0;                       // 300027
    virtual HRESULT STDMETHODCALLTYPE get_dataCurrentTime(DOUBLE* pVal) = 0;                        // 300028
    virtual HRESULT STDMETHODCALLTYPE get_videoDuration(DOUBLE* pVal) = 0;                          // 300029
    virtual HRESULT STDMETHODCALLTYPE get_audioDuration(DOUBLE* pVal) = 0;                          // 300030
    virtual HRESULT STDMETHODCALLTYPE get_dataDuration(DOUBLE* pVal) = 0;                           // 300031
    virtual HRESULT STDMETHODCALLTYPE get_videoTracksCount(LONG* pVal) = 0;                         // 300032
    virtual HRESULT STDMETHODCALLTYPE put_videoTracksCount(LONG newVal) = 0;                        // 300032
    virtual HRESULT STDMETHODCALLTYPE get_audioTracksCount(LONG* pVal) = 0;                         // 300033
    virtual HRESULT STDMETHODCALLTYPE put_audioTracksCount(LONG newVal) = 0;                        // 300033
    virtual HRESULT STDMETHODCALLTYPE get_dataTracksCount(LONG* pVal) = 0;                          // 300034
    virtual HRESULT STDMETHODCALLTYPE put_dataTracksCount(LONG newVal) = 0;                         // 300034
    virtual HRESULT STDMETHODCALLTYPE get_videoTrackNumber(LONG* pVal) = 0;                         // 300035
    virtual HRESULT STDMETHODCALLTYPE put_videoTrackNumber(LONG newVal) = 0;                        // 300035
    virtual HRESULT STDMETHODCALLTYPE get_audioTrackNumber(LONG* pVal) = 0;                         // 300036
    virtual HRESULT STDMETHODCALLTYPE put_audioTrackNumber(LONG newVal) = 0;                        // 300036
    virtual HRESULT STDMETHODCALLTYPE get_dataTrackNumber(LONG* pVal) = 0;                          // 300037
    virtual HRESULT STDMETHODCALLTYPE put_dataTrackNumber(LONG newVal) = 0;                         // 300037
    virtual HRESULT STDMETHODCALLTYPE get_availableVideoFormatsCount(LONG* pVal) = 0;               // 300038
    virtual HRESULT STDMETHODCALLTYPE get_availableVideoFormat(LONG Index, IUnknown** pVal) = 0;    // 300039
    virtual HRESULT STDMETHODCALLTYPE get_availableAudioFormatsCount(LONG* pVal) = 0;               // 300040
    virtual HRESULT STDMETHODCALLTYPE get_availableAudioFormat(LONG Index, IUnknown** pVal) = 0;    // 300041
    virtual HRESULT STDMETHODCALLTYPE get_availableDataFormatsCount(LONG* pVal) = 0;                // 300042
    virtual HRESULT STDMETHODCALLTYPE get_availableDataFormat(LONG Index, IUnknown** pVal) = 0;     // 300043
    virtual HRESULT STDMETHODCALLTYPE get_VideoFrameTrasformFilter(IUnknown** pVal) = 0;            // 300044
    virtual HRESULT STDMETHODCALLTYPE get_ExtraData(IUnknown** pVal) = 0;                           // 300050
    virtual HRESULT STDMETHODCALLTYPE put_ExtraData(IUnknown* newVal) = 0;                          // 300050
    virtual HRESULT STDMETHODCALLTYPE get_ExtraDataEnabled(VARIANT_BOOL* pVal) = 0;                 // 300051
    virtual HRESULT STDMETHODCALLTYPE put_ExtraDataEnabled(VARIANT_BOOL newVal) = 0;                // 300051
};

struct Im2vFile3 : IQETVideoFileTemplate {
    virtual HRESULT STDMETHODCALLTYPE Is_m2vFile(BSTR fileName, VARIANT_BOOL* Result) = 0;  // 307000
};

// _Im2vFile3Events is dispatch-only: sinks answer DIID__Im2vFile3Events with
// an IDispatch and receive ProcessVideoFile through Invoke (dispatch id 1).
// Hosts without IDispatch may advise this plain interface instead; both forms
// see the same in-and-out Cancel flag.
struct Im2vFile3EventsSink : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ProcessVideoFile(LONG ID, LONG Percent, SHORT* Cancel) = 0;
};

// How the index of the open file was obtained.
enum QETIndexSource : LONG {
    QET_INDEX_NONE = 0,
    QET_INDEX_SCANNED = 1,   // this reader scanned the file
    QET_INDEX_ATTACHED = 2,  // copied from another reader's shared index
    QET_INDEX_RESTORED = 3,  // imported from a settings document
};

// Whether the index of the file being opened or open is shared with the
// file's other readers.
enum QETShareState : LONG {
    QET_SHARE_SHARED = 0,   // through the user's shared index (or nothing decided yet)
    QET_SHARE_WAITING = 1,  // waiting on another reader's build of the shared index
    QET_SHARE_PRIVATE = 2,  // built by this reader alone; the reason says why
};

// Inspection interface, answered by the reader besides its COM interfaces, for
// tools that report on the index.  It takes the reader's object lock.
struct IQETm2vIndexInspect : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IndexSource(LONG* pSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TimeBase(DOUBLE* pTimeBase) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EntryCount(LONG* pCount) = 0;
    // Byte offset and presentation time (ms, as held in the index) of entry i.
    virtual HRESULT STDMETHODCALLTYPE GetEntry(LONG index, LONGLONG* pOffset, DOUBLE* pPts) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SeekTableLength(LONG* pLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSeekTableEntry(LONG slot, LONGLONG* pEntry) = 0;
    // QET_SHARE_*; for QET_SHARE_WAITING also the builder's process id (0 when
    // unknown) and the milliseconds since its build last made progress; for
    // QET_SHARE_PRIVATE the process id of the builder given up on for making
    // no progress, else 0.  May be asked from a ProcessVideoFile event during
    // OpenFile.
    virtual HRESULT STDMETHODCALLTYPE get_Sharing(LONG* pState, LONG* pBuilderPid, LONG* pStalledMs) = 0;
    // For QET_SHARE_PRIVATE, why the shared index is unavailable ("directory
    // /dev/shm/qetm2v-1000 owned by uid 0"); otherwise a null BSTR.
    virtual HRESULT STDMETHODCALLTYPE get_SharingReason(BSTR* pReason) = 0;
    // Why the settings document given for the last opening was refused (the
    // opening then built the index); a null BSTR when none was refused.
    virtual HRESULT STDMETHODCALLTYPE get_SettingsRefusal(BSTR* pReason) = 0;
};

// Pictures by number, answered by the reader beside IQETm2vIndexInspect, for
// tools and bindings.  Picture n is the n-th picture sequential reading from
// the opening delivers, counted from 0.  The numbers come with the index (the
// scan counts them; shared and restored indexes carry them); an index restored
// from a document without them has none, and the members say so.  Each member
// takes the reader's object lock.
struct IQETm2vPictureAccess : IUnknown {
    // Pictures sequential reading delivers; -1 when the index has no numbers.
    virtual HRESULT STDMETHODCALLTYPE get_PictureCount(LONGLONG* pCount) = 0;
    // Number of the first picture delivered from entry i; -1 without numbers.
    virtual HRESULT STDMETHODCALLTYPE GetEntryPictureNumber(LONG index, LONGLONG* pNumber) = 0;
    // The picture the next ReadVideo delivers: its number (-1 when unknown)
    // and where it starts on the timeline (ms).  S_FALSE at the end.
    virtual HRESULT STDMETHODCALLTYPE GetNextPicture(LONGLONG* pNumber, DOUBLE* pStart) = 0;
    // Positions the reader so that the next ReadVideo delivers picture n, at
    // its own start: S_OK, or E_INVALIDARG when there is no picture n or the
    // index has no numbers (nothing moves then).
    virtual HRESULT STDMETHODCALLTYPE SeekPicture(LONGLONG number) = 0;
    // Positions the reader so that the next ReadVideo delivers the picture
    // showing at `time` (ms on the timeline; before 0 is 0), whole and at its
    // own start: by reading on from where the reader stands when an exact
    // Seek would, else from the entry before the time.  Needs no picture
    // numbers.  S_OK with a file open (the next ReadVideo gives null when
    // the stream ends before the time), E_INVALIDARG without.
    virtual HRESULT STDMETHODCALLTYPE SeekPictureAt(DOUBLE time) = 0;
};

// What a file's video is carried in.
enum QETContainerKind : LONG {
    QET_CONTAINER_ELEMENTARY = 0,  // a bare video elementary stream
    QET_CONTAINER_SYSTEM = 1,      // MPEG-1 system stream
    QET_CONTAINER_PROGRAM = 2,     // MPEG-2 program stream (DVD VOB included)
    QET_CONTAINER_TRANSPORT = 3,   // MPEG-2 transport stream, 188-byte packets
    QET_CONTAINER_M2TS = 4,        // transport stream in 192-byte packets (M2TS, BDAV)
};

// Containers, answered by the reader beside IQETm2vIndexInspect.  A stream id
// is a transport stream's PID or a program stream's PES stream_id; the
// "VideoStream" additional parameter chooses the one served (0, the default:
// the first MPEG-1/2 video stream).  Each member takes the reader's object lock.
struct IQETm2vContainerInspect : IUnknown {
    // What the head of a file holds, without opening it: the kind, the stream
    // a reader would serve for `requested` (0 when none) and a line saying so
    // ("MPEG-2 transport stream, video PID 0x0100", or why it cannot be
    // served: "MPEG-2 transport stream without MPEG-1/2 video: H.264 video
    // (PID 0x0100)").  S_OK when a reader can serve it, S_FALSE when not.
    virtual HRESULT STDMETHODCALLTYPE ProbeFile(BSTR fileName, LONG requested, LONG* pKind, LONG* pStream,
                                                BSTR* pSummary) = 0;
    // The open file's container and served stream (ELEMENTARY and 0 for a
    // bare stream, or when no file is open).
    virtual HRESULT STDMETHODCALLTYPE get_Container(LONG* pKind, LONG* pStream) = 0;
    // The streams of the open file's container, as its head shows them.
    virtual HRESULT STDMETHODCALLTYPE get_StreamCount(LONG* pCount) = 0;
    // Stream i: its id, what it carries ("AC-3 audio") and its PMT or stream
    // map stream_type (0 when there is none).
    virtual HRESULT STDMETHODCALLTYPE GetStream(LONG index, LONG* pId, BSTR* pCodec, LONG* pStreamType) = 0;
    // What this reader's scan met in the container: continuity-counter
    // errors, losses of sync, and packets dropped as scrambled, damaged or cut
    // short.  S_FALSE and -1 each when this reader did not scan it (an
    // attached or restored index, or a bare stream).
    virtual HRESULT STDMETHODCALLTYPE GetDemuxCounts(LONGLONG* pContinuityErrors, LONGLONG* pSyncLosses,
                                                     LONGLONG* pDroppedPackets) = 0;
    // The container's first time stamp of the served stream (90 kHz);
    // S_FALSE and -1 without one.
    virtual HRESULT STDMETHODCALLTYPE get_FirstPts(LONGLONG* pPts) = 0;
    // The container time stamp (90 kHz) of the picture the last ReadVideo
    // delivered, from the PES that carried its picture header; S_FALSE and
    // -1 when that PES had none, or for a bare stream.
    virtual HRESULT STDMETHODCALLTYPE get_LastPts(LONGLONG* pPts) = 0;
    // What this reader's scan met in a transport stream's tables: the times
    // a new PMT moved the video to another PID (it goes on there), and the
    // times it left the program without MPEG-1/2 video (the video ends
    // there, until a later PMT brings some back).  S_FALSE and -1 each as
    // GetDemuxCounts.
    virtual HRESULT STDMETHODCALLTYPE GetVideoChanges(LONGLONG* pMoves, LONGLONG* pEnds) = 0;
};

// The damage reading met, answered by the reader beside IQETm2vIndexInspect:
// tallied by the decoder's own judgement (never from libavcodec's log), from
// OpenFile on, over every picture the reader decoded for the host.  A clean
// stream keeps all three at 0.  Takes the reader's object lock.
struct IQETm2vDeliveryDamage : IUnknown {
    // pDamaged: pictures delivered that the decoder could not make whole
    // (IUncompressedVideoFrame::GetDecodeDamage not 0).  pLost: pictures of
    // the stream that reading went past without the decoder giving them out,
    // and, when reading reached the end, the pictures the index counted that
    // the file no longer held.  pRejected: compressed frames the decoder
    // refused, and its failures.  Each 0 without an open file.
    virtual HRESULT STDMETHODCALLTYPE GetDamage(LONGLONG* pDamaged, LONGLONG* pLost, LONGLONG* pRejected) = 0;
};

// The stream's facts, answered by the reader beside IQETm2vIndexInspect: what
// the scan that built the open file's index counted of the pictures of the
// stream served (a container's video stream, not its bytes), so that a host
// need not read the file again for them.  Shared and restored indexes carry
// them; one published or written by an older build has none, and every
// member then answers S_FALSE with -1 in each value, as it does with no file
// open.  Each member takes the reader's object lock.
struct IQETm2vStreamFacts : IUnknown {
    // Picture start codes: frame pictures, and field pictures (two to a
    // frame).
    virtual HRESULT STDMETHODCALLTYPE GetCodedPictures(LONGLONG* pFrames, LONGLONG* pFields) = 0;
    // Pictures shown (a field pair once) and of them: frame pictures with
    // repeat_first_field, pictures shown top field first (top_field_first,
    // or a field pair whose first field is the top one), and pictures with
    // progressive_frame (every MPEG-1 picture).
    virtual HRESULT STDMETHODCALLTYPE GetShownPictures(LONGLONG* pPictures, LONGLONG* pRepeatFirstField,
                                                       LONGLONG* pTopFieldFirst, LONGLONG* pProgressiveFrame) = 0;
    // The 3:2 cadence: the shown pictures whose repeat_first_field differs
    // from the picture shown before them, in display order (the first
    // counting with the second when any does), and their share of the shown
    // pictures.  The "auto" pulldown request takes a stream for film when
    // some pictures repeat a field and the share is at least
    // qetparam::kPulldownAutoFilmShare.
    virtual HRESULT STDMETHODCALLTYPE GetCadence(LONGLONG* pInCadence, DOUBLE* pShare) = 0;
};

// Picture times without decoding, answered by the reader beside
// IQETm2vPictureAccess, whose picture numbers it takes.  Takes the reader's
// object lock.
struct IQETm2vPictureTimes : IUnknown {
    // The time stamps and durations (ms, on the timeline, in the reader's
    // pulldown mode) that ReadVideo gives pictures first .. first + count - 1
    // when it reads them in turn from the opening on, found from the index
    // and the pictures' headers alone, without decoding them and without
    // moving the reader.  Reading on from where the last call ended costs no
    // search.  *pFilled: how many were written, fewer than count at the end
    // of the stream.  E_INVALIDARG for a negative first or count, with no
    // file open, or for a first other than 0 when the index has no picture
    // numbers; E_POINTER for a null pFilled, or null arrays with a count.
    // A failure to read the file is reported as ReadVideo reports one, and
    // returned.
    virtual HRESULT STDMETHODCALLTYPE GetPictureTimes(LONGLONG first, LONG count, DOUBLE* pStarts, DOUBLE* pDurations,
                                                      LONG* pFilled) = 0;
};

// ---- exported entry points ------------------------------------------------
QET_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
QET_API HRESULT DllCanUnloadNow();
QET_API HRESULT DllRegisterServer();
QET_API HRESULT DllUnregisterServer();
