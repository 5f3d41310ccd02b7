// A video decoder that decodes nothing, for timing pictures without decoding
// them.  For every picture the video decoder (VideoDecoder.h) would give out,
// it gives out an empty picture (IMediaData, no bytes) carrying the time stamp
// and serial of the frame that started it and the duration of its frames: the same
// pictures (the same entry rule, CDecoderEntry, and the pictures libavcodec
// loses when it starts afresh at a new picture size, DecoderRestartLoss) in
// the order libavcodec gives them out (the display clock's,
// syntax/DisplayClock.h), each once it is whole.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "media/ComObject.h"
#include "media/DecoderEntry.h"
#include "syntax/DisplayClock.h"
#include "syntax/HeaderFields.h"

namespace QETMedia {

class TimingDecoder final : public ComObject<IVideoDecoder> {
public:
    // Takes any format: nothing is decoded.
    HRESULT STDMETHODCALLTYPE SetInputFormat(IUnknown* pFormat) override;
    HRESULT STDMETHODCALLTYPE Start() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Reset() override;
    // flags: kPutFrameDiscard, kPutFrameNoWait, as for the video decoder.
    HRESULT STDMETHODCALLTYPE PutFrame(LONG flags, IUnknown* pFrame) override;
    HRESULT STDMETHODCALLTYPE GetPicture(IUnknown** ppPicture) override;
    HRESULT STDMETHODCALLTYPE Drain() override;

private:
    struct Waiting {
        std::uint64_t serial;                        // on clock_
        std::optional<std::uint64_t> pictureSerial;  // the frame's (PictureSerial.h)
        double timeStamp;
        double duration;
        bool field;  // its second field may still come
    };

    // Gives out, in display order, the waiting pictures that are shown and
    // whole; all: every one, at the end of a sequence or the stream.
    void GiveOut(bool all);

    CDecoderEntry entry_;
    QETSyntax::DecoderRestartLoss restart_;
    QETSyntax::DisplayClock clock_;
    std::vector<Waiting> waiting_;
    std::deque<ComPtr<IMediaData>> out_;
    bool draining_ = false;
};

}  // namespace QETMedia
