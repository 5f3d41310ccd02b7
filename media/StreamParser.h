// Cuts an MPEG-1/MPEG-2 video elementary stream into one compressed frame per
// coded picture, counting pictures exactly as the index scanner does: a
// picture start code counts when its picture_coding_type is 1..4; other types
// are not pictures and their bytes stay with the frame they fall in.
//
// A frame runs from the first sequence header or group header before its
// picture (or from the picture start code when there is none) to the first
// such header, or the next counted picture, after it.  A sequence end code
// stays with the picture before it.  Bytes before the first header are
// dropped.  Each frame lasts 1000 / rate ms, where the rate is fixed by the
// first valid frame_rate_code the parser has met (25 fps before one), and is
// stamped with the sum of the durations of the frames before it since the
// last Restart; the reader restamps it.  Each frame carries what its headers
// say (CodedPictureInfo), read once here for the pump and the decoder.
//
// A frame that grows past kMaxFrameBytes without an end in sight (damaged or
// foreign data) is let out as it stands, and the bytes after it are dropped up
// to the next header or picture, so that memory stays bounded.
//
// Buffers may split the stream anywhere.  The last picture is held until the
// next picture or header shows where it ends, or until EndOfStream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "media/ComObject.h"
#include "media/CompressedVideoFrame.h"
#include "media/SequenceInfo.h"
#include "media/VideoFormat.h"
#include "syntax/FrameRateRule.h"

namespace QETMedia {

class StreamParser final : public ComObject<IStreamParser, IParserParameters> {
public:
    StreamParser() = default;

    // Drops every byte and frame held and forgets where in the stream it was;
    // the frame rate and the format object stay.
    HRESULT STDMETHODCALLTYPE Restart() override;
    // Takes all of the buffer's valid bytes (copied; the buffer is not kept);
    // *pConsumed, when given, is their count.
    HRESULT STDMETHODCALLTYPE PutBuffer(IMediaData* pBuffer, LONG* pConsumed) override;
    // The next frame, or S_OK with null when more bytes are needed.
    HRESULT STDMETHODCALLTYPE GetFrame(LONG reserved, IUnknown** ppFrame) override;
    // The format object (the same one every time), or S_OK with null until the
    // first sequence header and its extensions have been read.
    HRESULT STDMETHODCALLTYPE GetFormat(LONG reserved, IUnknown** ppFormat) override;
    // 2: one frame per coded picture, the only mode there is.
    HRESULT STDMETHODCALLTYPE SetOutputMode(LONG mode) override;
    // -1 (or 0): the stream's single video stream.
    HRESULT STDMETHODCALLTYPE SetStreamSelection(LONG selection) override;
    // Releases the held picture as a frame; the parser then starts afresh.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    // "CopyDataOnSend" (VT_BOOL) is accepted.  Input is always copied into the
    // parser's own buffer and never kept, so both values behave the same.
    HRESULT STDMETHODCALLTYPE SetParameter(BSTR name, VARIANT value) override;

    static constexpr std::size_t kMaxFrameBytes = 32u << 20;
    // How far past a picture header the next start code is waited for (see
    // Scan); as far as a frame may grow.
    static constexpr std::size_t kMaxHeaderLookahead = kMaxFrameBytes;

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    void Scan(bool atEnd);
    void OnHeader(std::size_t pos);
    void OnPicture(std::size_t pos, unsigned type, unsigned temporalReference);
    void TrackFormat(std::size_t pos, std::uint8_t code);
    void ReadFormatPayload(std::size_t end);
    void EmitFrame(std::size_t end);
    void LimitHeldBytes();
    void Compact();
    void ForgetPosition();

    std::vector<std::uint8_t> buf_;
    std::uint64_t bufBase_ = 0;  // stream position of buf_[0] since the last Restart
    std::size_t scanPos_ = 0;
    bool inFrame_ = false;
    std::size_t frameStart_ = 0;
    bool havePicture_ = false;
    std::size_t nextHeader_ = npos;
    unsigned pictureType_ = 0;
    unsigned temporalReference_ = 0;
    std::uint64_t picturePosition_ = 0;
    double pictureDuration_ = 0.0;

    QETSyntax::FrameRateRule rate_;
    double runningTime_ = 0.0;
    std::deque<ComPtr<CompressedVideoFrame>> ready_;

    ComPtr<VideoFormat> format_;
    SequenceInfo sequence_;
    bool haveSequence_ = false;
    std::size_t prevCodePos_ = npos;
    std::uint8_t prevCode_ = 0;
};

}  // namespace QETMedia
