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
#include "delivery/EntryTrail.h"
#include "delivery/FileReader.h"

namespace QETDelivery {

// Bytes handed to the parser per read.
constexpr std::uint32_t kPieceSize = 10240;

// Internal error codes of the delivery chain.
enum DeliveryCode : std::uint32_t {
    kCodeBusy = 1,
    kCodeMemory = 2,
    kCodeFileAccess = 3,
    kCodeFormatUnsupported = 5,
    kCodeNotInstalled = 9,
    kCodeStreamClosed = 24,
    kCodeUnexpected = 40,
};

class CFramePump {
public:
    explicit CFramePump(DeliveryState& state);
    ~CFramePump();
    CFramePump(const CFramePump&) = delete;
    CFramePump& operator=(const CFramePump&) = delete;

    // ---- building the chain (each returns 0 or an internal code, unreported)
    // Creates the parser and gives it its restart, settings and parameters.
    std::uint32_t CreateParser();
    std::uint32_t CreateFileReader();
    std::uint32_t OpenFileReader(const std::u16string& fileName);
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

    // ---- formats
    HRESULT GetVideoFormat(IUnknown** pVal) const;
    // A new format object for index 0 ("MPG1") or 1 ("MPG2"), else null.
    static void AvailableVideoFormat(LONG index, IUnknown** pVal);

    // Component access for the reader and tests.
    IStreamParser* Parser() const { return parser_.get(); }
    IVideoDecoder* Decoder() const { return decoder_.get(); }
    QETMediaFileReader::IFileReader* FileReader() const { return fileReader_.get(); }
    IUnknown* Format() const { return format_.get(); }
    IMediaData* PendingSample() const { return pending_.get(); }

private:
    HRESULT Report(std::uint32_t code) const;
    HRESULT PumpParsedFrameBody(IUnknown** frame);
    HRESULT AcquireFormatBody();
    // Reads the next piece of the file into the parser; *lastRead is its
    // length.  False when no buffer could be had.
    bool FeedParser(LONG* lastRead);
    HRESULT Reposition(double t, bool atOrAfter);
    // The skip loop of SkipVideo with `remaining` ms left.
    void SkipFrom(double remaining);
    // Seek's exact path without repositioning, when the entry it would
    // reposition at is the one the pump has been reading from and t lies
    // ahead; false when that does not apply.
    bool ContinueWithinEntry(double t);
    // Records the sample that just became pending (or the end of the stream).
    void NotePulled();
    void RestartParser();
    // Hands the thread count to a decoder that takes parameters.
    void ApplyDecoderThreads();
    // Next picture from a decoder that has been told the input ended.
    void TakeDrainedPicture();
    // PullSample for SkipVideo with `remaining` ms still to skip.  Returns true
    // with *skipped set when a whole picture was passed over without decoding.
    bool PullSampleForSkip(double remaining, double* skipped);
    // Gives a compressed frame to the decoder and takes the picture it gives.
    void Decode(IUnknown* frame);
    // True when frame is a B picture that the decoder would give out next and
    // that lasts at most `remaining`: skipping consumes it whole, and nothing
    // else refers to it, so it need not be decoded.
    bool SkippableUndecoded(IUnknown* frame, double remaining, double* duration);

    DeliveryState& state_;
    ComPtr<IUnknown> format_;
    std::unique_ptr<QETMediaFileReader::IFileReader> fileReader_;
    ComPtr<IStreamParser> parser_;
    ComPtr<IVideoDecoder> decoder_;
    ComPtr<IMediaData> pending_;
    // The end of the file has been announced to the parser / the decoder
    // since the last reposition.
    bool parserEnded_ = false;
    bool decoderDrained_ = false;
    // Reference pictures given to the decoder since the last reposition: from
    // the second on, a B picture comes out of the decoder as soon as it goes in.
    int referencesSinceReset_ = 0;
    // A field picture was seen: pictures may pair, so B pictures are always decoded.
    bool fieldPictures_ = false;
    CEntryTrail trail_;
    int decoderThreads_ = 0;
};

}  // namespace QETDelivery
