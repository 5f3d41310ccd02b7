// Decodes compressed frames with libavcodec's MPEG-1/MPEG-2 video decoder
// into pictures in display order.
//
// Output runs one picture behind input (a reference picture comes out when
// the next one arrives); Drain releases the rest at the end of the stream.
// Two field pictures make one decoded picture, whose duration is the sum of
// the two frames' durations; a frame picture keeps its own.  A picture
// carries the time stamp, seek marker and serial (PictureSerial.h) of the
// frame that started it.
//
// After Start and after every Reset nothing is decoded until an intra-coded
// picture; when that picture's group of pictures is open, the B-pictures that
// follow it before the next reference picture are passed over too, since they
// would be predicted from pictures before the reposition.  A passed-over
// B-picture still goes to libavcodec, which reads its headers and gives out
// nothing for it; PutFrame with kPutFrameDiscard passes a B-picture over the
// same way.
//
// Damage is the decoder's own verdict: a picture carries libavcodec's error
// flags for it (GetDecodeDamage), and PutFrame and Drain return
// QET_E_DATA_REJECTED when libavcodec refused a packet or failed to decode.
// Its log lines play no part.
//
// Slice threads only: they add no delay and decode every picture exactly as
// one thread does (frame threads would hold pictures back).  The count is
// libavcodec's choice unless the constructor or the parameter "Threads"
// (IParserParameters, an integer 0..kMaxThreads, 0 = automatic) says
// otherwise.
//
// In a child forked since the codec was opened, the codec's slice threads do
// not exist: its first use there lets the parent's codec go unclosed (closing
// would wait for those threads) and opens a new one, which starts afresh as
// after Reset.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "QETm2vFile3/Parameters.h"
#include "media/AvPointers.h"
#include "media/CodedPictureInfo.h"
#include "media/ComObject.h"
#include "media/DecoderEntry.h"
#include "media/UncompressedVideoFrame.h"
#include "platform/ProcessStamp.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace QETMedia {

class VideoDecoder final : public ComObject<IVideoDecoder, IParserParameters> {
public:
    static constexpr int kMaxThreads = qetparam::kDecoderThreadsMax;

    // threadCount: slice threads; 0 lets libavcodec choose.
    explicit VideoDecoder(int threadCount = 0);
    ~VideoDecoder() override;

    // An IVideoFormat whose compression code is "MPG1" or "MPG2".
    HRESULT STDMETHODCALLTYPE SetInputFormat(IUnknown* pFormat) override;
    HRESULT STDMETHODCALLTYPE Start() override;
    // Forgets every picture held or half decoded.
    HRESULT STDMETHODCALLTYPE Reset() override;
    // Takes an ICompressedVideoFrame.  flags: kPutFrameDiscard, kPutFrameNoWait.
    HRESULT STDMETHODCALLTYPE PutFrame(LONG flags, IUnknown* pFrame) override;
    // The next decoded picture, or S_OK with null.
    HRESULT STDMETHODCALLTYPE GetPicture(IUnknown** ppPicture) override;
    HRESULT STDMETHODCALLTYPE Drain() override;
    // "Threads": the slice thread count for the next Start (a decoder already
    // started is closed and starts afresh, as after Reset).
    HRESULT STDMETHODCALLTYPE SetParameter(BSTR name, VARIANT value) override;
    int ThreadCount() const { return threadCount_; }

private:
    struct PictureRecord {
        double duration = 0.0;
        double timeStamp = 0.0;
        std::optional<std::uint64_t> serial;
        SHORT marker = 0;
        LONG type = 0;
        bool refused = false;  // libavcodec refused its packet
    };

    bool Open();
    void Close();
    // A codec opened before a fork() that made this process is closed and
    // forgotten, with every picture held.
    void LeaveInheritedCodec();
    void ForgetState();
    // Keeps at most kMaxRecords, dropping those of refused packets first: a
    // picture still held must keep its own.
    void PruneRecords();
    HRESULT PutPicture(IUnknown* pFrame, ICompressedVideoFrame* frame, const CodedPictureInfo& info, const BYTE* data,
                       LONG length, double duration, CDecoderEntry::Fate fate);
    HRESULT FeedDiscarded(const BYTE* data, LONG length);
    void EndSequence();
    HRESULT Feed(ICompressedVideoFrame* frame, const BYTE* data, LONG length, std::int64_t id);
    // False when libavcodec failed to give out a picture it decoded.
    bool ReceiveAll();

    int threadCount_;
    AVCodecID codecId_ = AV_CODEC_ID_MPEG2VIDEO;
    AVCodecContextPtr ctx_;
    AVPacketPtr packet_;
    AVFramePtr received_;
    QETPlatform::ProcessStamp openedIn_;
    bool draining_ = false;

    CDecoderEntry entry_;
    std::int64_t nextId_ = 0;
    std::int64_t currentId_ = -1;
    double lastDuration_ = 40.0;
    std::map<std::int64_t, PictureRecord> records_;
    // The id and record of the picture given out last.
    std::optional<std::pair<std::int64_t, PictureRecord>> lastGiven_;
    std::deque<ComPtr<UncompressedVideoFrame>> out_;
};

}  // namespace QETMedia
