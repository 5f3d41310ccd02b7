// The delivery chain of one open file: stream parser, file reader, format
// object, decoder and the pending sample, with the operations that pull frames
// through them, reposition them and skip along the timeline.  The reader
// object owns one pump and shares its DeliveryState with it; every operation
// runs with the reader's object lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/MediaInterfaces.h"
#include "delivery/DeliveryState.h"
#include "delivery/FileReader.h"
#include "delivery/PictureTimes.h"

namespace QETDelivery {

// Bytes handed to the parser per read.
constexpr std::uint32_t kPieceSize = 10240;

// Times closer than this (ms) are one time: a seek this close to the start
// of a picture lands on that picture.
constexpr double kTimeTolerance = 1e-6;

class CFramePump {
public:
    explicit CFramePump(DeliveryState& state);
    ~CFramePump();
    CFramePump(const CFramePump&) = delete;
    CFramePump& operator=(const CFramePump&) = delete;

    // ---- building the chain (each returns None or an error code, unreported)
    // Creates the parser and gives it its restart, settings and parameters.
    ErrorCode CreateParser();
    // How long pictures last: the mode the index was built in.
    // Film mode reads each entry span's decision from the complete index.
    void SetPulldown(QETSyntax::PulldownMode mode);
    ErrorCode CreateFileReader();
    ErrorCode OpenFileReader(const std::u16string& fileName);
    // Feeds the head of the file to the parser until it yields the format,
    // then sets the bitrate.  0, or the reported result of code 2, 24 or 40.
    HRESULT AcquireFormat();
    // 0, or the reported result of code 9.
    HRESULT CreateDecoder();
    // Slice threads of the decoder that CreateDecoder starts (0: automatic).
    void SetDecoderThreads(int count) { decoderThreads_ = count; }

    // ---- taking the chain down
    void DestroyFileReader() { fileReader_.reset(); }
    void ReleaseParser() { parser_ = nullptr; }
    // Format, file reader, parser, decoder, pending sample: the closing order.
    void ReleaseAll();

    // ---- frames
    // 0 with a compressed frame in *frame, else the reported result of 2, 24 or 40.
    HRESULT PumpParsedFrame(IUnknown** frame);
    LONG PullSample();
    HRESULT ReadVideo(IUnknown** pVideo);

    // ---- moving
    HRESULT RepositionBefore(double t) { return Reposition(t, false); }
    HRESULT RepositionAtOrAfter(double t) { return Reposition(t, true); }
    LONG PrimeAfterSeek();
    HRESULT SkipVideo(double span);
    HRESULT Seek(double t);

    // ---- picture numbers (the n-th picture of sequential reading, from 0)
    // The number of the picture the next ReadVideo delivers, and where that
    // picture starts on the timeline; -1 / false when unknown.
    std::int64_t NextPictureNumber() const { return nextNumber_; }
    bool NextPictureStart(double* start);
    // Positions the pump so that the next ReadVideo delivers picture n.
    // S_OK, or E_INVALIDARG (nothing moved) when the index has no picture
    // numbers or no picture n.
    HRESULT SeekPicture(std::int64_t n);

    // ---- formats
    HRESULT GetVideoFormat(IUnknown** pVal) const;
    IUnknown* ShownFormat() const { return shownFormat_.get(); }
    // A new format object for index 0 ("MPG1") or 1 ("MPG2"), else null.
    static void AvailableVideoFormat(LONG index, IUnknown** pVal);

    // Component access for the reader and tests.
    IStreamParser* Parser() const { return parser_.get(); }
    IVideoDecoder* Decoder() const { return decoder_.get(); }
    QETMediaFileReader::IFileReader* FileReader() const { return fileReader_.get(); }
    IUnknown* Format() const { return format_.get(); }
    IMediaData* PendingSample() const { return pending_.get(); }

private:
    HRESULT Report(ErrorCode code) const;
    HRESULT PumpParsedFrameBody(IUnknown** frame);
    HRESULT AcquireFormatBody();
    void ChooseShownFormat();
    // Reads the next piece of the file into the parser; *lastRead is its
    // length.  False when no buffer could be had.
    bool FeedParser(LONG* lastRead);
    HRESULT Reposition(double t, bool atOrAfter);
    // Consumes samples up to the time `target`: the sample it falls in stays
    // pending, starting at target.
    void SkipTo(double target);
    // Consumes the next `count` pictures whole.
    void SkipPictures(std::int64_t count);
    // A restart of the parser and decoder at an entry at `offset` whose
    // presentation time is pts; false when the file reader cannot move.
    bool RestartAt(std::int64_t offset, double pts, bool firstEntry, bool fromFileStart);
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
    void Pull(SkipGoal* goal);
    // Gives a compressed frame to the decoder; true when it was a B-picture
    // consumed by the skip without being decoded.
    bool Decode(IUnknown* frame, SkipGoal* goal);
    // Takes the decoder's next picture as the pending sample, with its place
    // on the timeline; false when the decoder has none.
    bool TakePicture();
    // A compressed frame as the pending sample.
    void TakeCompressed(IUnknown* frame);

    DeliveryState& state_;
    ComPtr<IUnknown> format_;
    // What GetVideoFormat gives: format_, or in film mode over a stream
    // mostly in cadence its film variant (format_ stays the decoder's input).
    ComPtr<IUnknown> shownFormat_;
    QETSyntax::PulldownMode pulldown_ = QETSyntax::PulldownMode::Coded;
    std::unique_ptr<QETMediaFileReader::IFileReader> fileReader_;
    ComPtr<IStreamParser> parser_;
    ComPtr<IVideoDecoder> decoder_;
    ComPtr<IMediaData> pending_;
    // Where the pending sample starts and ends on the timeline.
    double pendingStart_ = 0.0;
    double pendingEnd_ = 0.0;
    // Number of the pending sample, or of the next one when none is pending.
    std::int64_t nextNumber_ = -1;
    // The end of the file has been announced to the parser / the decoder
    // since the last reposition.
    bool parserEnded_ = false;
    bool decoderDrained_ = false;
    CPictureTimes times_;
    // Compressed frames pulled since the last reposition.
    std::uint64_t codedFrames_ = 0;
    // The entry the pump last repositioned at (-1: none); the pump has read
    // on from it without a break.
    std::int64_t entryOffset_ = -1;
    int decoderThreads_ = 0;
};

}  // namespace QETDelivery
