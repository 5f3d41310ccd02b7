// The delivery chain of one open file: stream parser, file reader, format
// object, decoder and the pending sample, with the operations that pull frames
// through them, reposition them and skip along the timeline.  The reader
// object owns one pump, shares its DeliveryState with it and lends it a view
// of the index; every operation runs with the reader's object lock held.
//
// Damage is tallied as the decoder judges it (DeliveryDamage): pictures it
// marked damaged as they are delivered, pictures it never gave out, data it
// refused.  A restart at an entry whose intra picture does not come out whole
// begins at an earlier entry instead, so that its pictures are those of
// sequential reading.
//
// The pump reports nothing itself.  An operation that can fail, or that meets
// a failure the host is told of on the way (the end of the stream while
// pulling, a reposition that cannot be made), returns that code: the last one
// it met, None when there was none.  The reader turns it into the result code
// and error object.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/MediaInterfaces.h"
#include "delivery/DeliveryState.h"
#include "delivery/FileReader.h"
#include "delivery/IndexView.h"
#include "delivery/PictureLoss.h"
#include "delivery/PictureTimes.h"
#include "delivery/SeekRule.h"
#include "demux/ContainerKind.h"
#include "platform/ProcessStamp.h"

namespace QETDelivery {

// Bytes handed to the parser per read.
constexpr std::uint32_t kPieceSize = 10240;

// Reading time between two looks at whether the file changed since it was
// opened (one fstat, a third of a microsecond): besides those, every
// reposition and every short read looks.
constexpr auto kChangeCheckInterval = std::chrono::milliseconds(1);

// Times closer than this (ms) are one time: a seek this close to the start
// of a picture lands on that picture.
constexpr double kTimeTolerance = 1e-6;

// Of two codes met in turn by one operation, the one the host is told of:
// the later failure, as each report replaces the one before.
constexpr ErrorCode LastFailure(ErrorCode earlier, ErrorCode later) {
    return later != ErrorCode::None ? later : earlier;
}

// What reading met that the decoder could not make whole, from the chain's
// building on (see IQETm2vDeliveryDamage).
struct DeliveryDamage {
    std::int64_t damaged = 0;   // pictures delivered with decode damage
    std::int64_t lost = 0;      // pictures passed without the decoder giving them out
    std::int64_t rejected = 0;  // compressed frames refused, decoding failures
};

class CFramePump {
public:
    // index answers the pump's questions about the open file's index.
    CFramePump(DeliveryState& state, IIndexView& index);
    ~CFramePump();
    CFramePump(const CFramePump&) = delete;
    CFramePump& operator=(const CFramePump&) = delete;

    // ---- building the chain
    // Creates the parser and gives it its restart, settings and parameters.
    ErrorCode CreateParser();
    // How long pictures last: the mode the index was built in.
    // Film mode reads each entry span's decision from the complete index.
    void SetPulldown(QETSyntax::PulldownMode mode);
    // The container the video is carried in; before CreateFileReader.
    void SetContainer(const QETDemux::VideoSelection& selection) { selection_ = selection; }
    ErrorCode CreateFileReader();
    // FileChanged when `indexed` is given and the file opened is not that
    // version (by device, inode, size and modification time).
    ErrorCode OpenFileReader(const std::u16string& fileName,
                             const std::optional<QETPlatform::FileIdentity>& indexed = std::nullopt);
    // Feeds the head of the file to the parser until it yields the format,
    // then sets the bitrate.  Memory, StreamClosed or Unexpected when it cannot.
    ErrorCode AcquireFormat();
    // Creates the decoder and gives it the format and the thread count; it
    // starts (libavcodec and its slice threads) with the first frame to
    // decode, so that a reader that never decodes never pays for it.
    // NotInstalled without a decoder component.
    ErrorCode CreateDecoder();
    // Instead of CreateDecoder, for a pump that times pictures and delivers
    // none: a decoder that decodes nothing (media/TimingDecoder.h).
    ErrorCode CreateTimingDecoder();
    // Slice threads of the decoder that CreateDecoder makes (0: automatic).
    void SetDecoderThreads(int count) { decoderThreads_ = count; }

    // ---- taking the chain down
    void DestroyFileReader() { fileReader_.reset(); }
    void ReleaseParser() { parser_ = nullptr; }
    // Format, file reader, parser, decoder, pending sample: the closing order.
    void ReleaseAll();

    // ---- frames
    // None with a compressed frame in *frame, else Memory, StreamClosed or
    // Unexpected.
    ErrorCode PumpParsedFrame(IUnknown** frame);
    // Makes the next sample pending (none at the end of the stream).
    ErrorCode PullSample();
    // The next sample in *pVideo, null at the end of the stream.
    ErrorCode ReadVideo(IUnknown** pVideo);
    // What ReadVideo would do, without delivering anything: the time stamp
    // and duration it would give the next sample, and the timeline moves
    // past it.  *got is false at the end of the stream.
    ErrorCode ReadTimes(double* stamp, double* duration, bool* got);

    // ---- moving
    // Busy (nothing moved) without a complete index or when the entry's
    // offset lies outside the file.
    ErrorCode RepositionBefore(double t) { return Reposition(t, EntrySide::Before); }
    ErrorCode RepositionAtOrAfter(double t) { return Reposition(t, EntrySide::AtOrAfter); }
    ErrorCode SkipVideo(double span);
    ErrorCode Seek(double t);
    // Positions the pump so that the next ReadVideo delivers the picture
    // showing at t whole, from its own start: reading on as an exact seek
    // would, else from the entry before t.
    ErrorCode SeekPictureAt(double t);
    // Seek(t) that leaves the pulling of the first sample at the new place to
    // the first operation that needs it, in the mode of this call: an opening
    // positions without decoding.
    ErrorCode SeekDeferred(double t);

    // In a child forked since the pump's decoder started: the decoder's
    // references are the parent's (its codec starts afresh there), so the
    // pump repositions to where it stood, and the next ReadVideo delivers
    // what it would have delivered in the parent.  Nothing in the process
    // that made the pump (or renewed it last), nor in compressed mode.
    ErrorCode RenewAfterFork();

    // ---- picture numbers (the n-th picture of sequential reading, from 0)
    // The number of the picture the next ReadVideo delivers, and where that
    // picture starts on the timeline; -1 / false when unknown.
    std::int64_t NextPictureNumber() const { return nextNumber_; }
    // *known: whether there is a next picture; *start its start.
    ErrorCode NextPictureStart(double* start, bool* known);
    // Positions the pump so that the next ReadVideo delivers picture n.
    // *moved is false (nothing moved) when the pump is closed, the index has
    // no picture numbers or no picture n.
    ErrorCode SeekPicture(std::int64_t n, bool* moved);

    // The container time stamp (90 kHz) of the picture the last ReadVideo
    // delivered; -1 when its PES packet carried none, or for a bare stream.
    std::int64_t LastPts() const { return lastPts_; }
    const DeliveryDamage& Damage() const { return damage_; }

    // ---- formats
    HRESULT GetVideoFormat(IUnknown** pVal) const;
    // A new format object for index 0 ("MPG1") or 1 ("MPG2"), else null.
    static void AvailableVideoFormat(LONG index, IUnknown** pVal);

    // Component access for the reader and tests.
    IStreamParser* Parser() const { return parser_.get(); }
    IVideoDecoder* Decoder() const { return decoder_.get(); }
    IFileReader* FileReader() const { return fileReader_.get(); }
    IUnknown* Format() const { return format_.get(); }
    IMediaData* PendingSample() const { return pending_.get(); }

private:
    ErrorCode PumpParsedFrameBody(IUnknown** frame);
    // FileChanged, for good, once the file is no longer the one opened: the
    // pending sample is dropped and nothing more is delivered.
    ErrorCode CheckFile();
    ErrorCode AcquireFormatBody();
    void ChooseShownFormat();
    // Reads the next piece of the file into the parser; *lastRead is its
    // length.  Memory when no buffer could be had, FileChanged (see CheckFile).
    ErrorCode FeedParser(LONG* lastRead);
    ErrorCode Reposition(double t, EntrySide side);
    // The reposition at the entry an index question gave (after CheckFile,
    // with the index complete).
    ErrorCode RepositionAt(const EntryAnswer& answer);
    // A seek by the rule: with defer the first sample at the new place is
    // left to PrimeIfDue; with whole the picture holding t stays whole.
    ErrorCode MoveTo(double t, const SeekRule& rule, bool defer, bool whole);
    // Whether an exact move to t reads on from where the pump stands rather
    // than repositions; *before gets the entry before t when the index was
    // asked for it.
    bool ReadsOn(double t, const SeekRule& rule, std::optional<EntryAnswer>* before);
    // The first sample after a reposition, marked as such.
    ErrorCode PrimeAfterSeek();
    // After a restart at an entry and its first sample: while that sample did
    // not come out whole, restarts at the entry before, and then reads on to
    // where the first restart stood.
    ErrorCode StartWhole();
    // The first sample since the restart is damaged, or the decoder lost or
    // refused something on the way to it.
    bool StartDamaged() const;
    // The end of the stream after a restart: the pictures the decoder never
    // gave out, and those the index counted that reading did not reach.
    void NoteStreamEnd();
    // Tallies a PutFrame or Drain that the decoder refused.
    void NoteDecoderResult(HRESULT hr);
    // The rest of a deferred seek, once: its first sample, and for an exact
    // seek the skip to its time.  None when nothing is due.
    ErrorCode PrimeIfDue();
    // Starts the decoder before the first frame it decodes.
    void StartDecoder();
    // Consumes samples up to the time `target`: the sample it falls in stays
    // pending, starting at target, or whole.
    ErrorCode SkipTo(double target, bool whole = false);
    // Consumes the next `count` pictures whole.
    ErrorCode SkipPictures(std::int64_t count);
    // A restart of the parser and decoder at an entry of the index, whose
    // picture count is pictureCount (-1: no numbers), or with fromFileStart
    // at the file's first byte, whose time the entry gives; false when the
    // file reader cannot move.
    bool RestartAt(const IndexEntry& entry, std::int64_t pictureCount, bool fromFileStart);
    // The pending sample leaves the pump (delivered or consumed whole).
    void Consumed();
    void RestartParser();
    // Hands the thread count to a decoder that takes parameters.
    void ApplyDecoderThreads();
    // What a skip still has to consume: pictures up to a time, or a count of
    // pictures.
    struct SkipGoal {
        bool byTime = true;
        double target = 0.0;
        std::int64_t pictures = 0;
        bool Reached(double currentTime) const;
    };
    // The pull behind PullSample and the skips: with a goal, B-pictures that
    // the skip consumes whole are passed over undecoded and consumed at once.
    ErrorCode Pull(SkipGoal* goal);
    // Gives a compressed frame to the decoder; true when it was a B-picture
    // consumed by the skip without being decoded.
    bool Decode(IUnknown* frame, SkipGoal* goal);
    // Takes the decoder's next picture as the pending sample, with its place
    // on the timeline; false when the decoder has none.
    bool TakePicture();
    // A compressed frame as the pending sample.
    void TakeCompressed(IUnknown* frame);
    // The container time stamp of a compressed frame's picture, or -1.
    std::int64_t FramePts(IUnknown* frame);

    DeliveryState& state_;
    IIndexView& index_;
    ComPtr<IUnknown> format_;
    // What GetVideoFormat gives: format_, or in film mode over a stream
    // mostly in cadence its film variant (format_ stays the decoder's input).
    ComPtr<IUnknown> shownFormat_;
    QETSyntax::PulldownMode pulldown_ = QETSyntax::PulldownMode::Coded;
    std::unique_ptr<IFileReader> fileReader_;
    ComPtr<IStreamParser> parser_;
    ComPtr<IVideoDecoder> decoder_;
    ComPtr<IMediaData> pending_;
    // Where the pending sample starts and ends on the timeline, and whether
    // a skip cut it to start later.
    double pendingStart_ = 0.0;
    double pendingEnd_ = 0.0;
    bool pendingCut_ = false;
    // Number of the pending sample, or of the next one when none is pending.
    std::int64_t nextNumber_ = -1;
    // The end of the file has been announced to the parser / the decoder
    // since the last reposition.
    bool parserEnded_ = false;
    bool decoderDrained_ = false;
    CPictureTimes times_;
    // Compressed frames pulled since the last reposition.
    std::uint64_t codedFrames_ = 0;
    // The last restart had no entry: every picture goes to the decoder, as a
    // decoder starting on the stream's first byte takes it.
    bool fromFileStart_ = false;
    DeliveryDamage damage_;
    CPictureLoss loss_;
    // Rejections since the last restart, and the index's picture count then
    // (-1 unknown).
    std::int64_t rejectedSinceRestart_ = 0;
    std::int64_t indexPictureCount_ = -1;
    // The entry the pump last repositioned at (-1: none), and its position
    // in the index; the pump has read on from it without a break.
    std::int64_t entryOffset_ = -1;
    std::int64_t entryPosition_ = -1;
    int decoderThreads_ = 0;
    bool decoderStarted_ = false;
    // A deferred seek's remainder: due, in which mode, to which time.
    struct DeferredPrime {
        bool due = false;
        LONG compressedMode = 0;
        bool exact = false;
        double target = 0.0;
    } deferred_;
    QETPlatform::ProcessStamp madeIn_;
    QETDemux::VideoSelection selection_;
    // Container time stamps: of the pictures in the decoder, by serial; of
    // the pending sample; of the sample delivered last.
    std::map<std::uint64_t, std::int64_t> decodingPts_;
    std::int64_t pendingPts_ = -1;
    std::int64_t lastPts_ = -1;
    bool fileChanged_ = false;
    std::chrono::steady_clock::time_point lastCheck_;
};

}  // namespace QETDelivery
