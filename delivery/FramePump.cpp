#include "delivery/FramePump.h"

#include "media/CodedPictureInfo.h"
#include "media/ComponentRegistry.h"

namespace QETDelivery {

CFramePump::CFramePump(DeliveryState& state) : state_(state) {}

CFramePump::~CFramePump() { ReleaseAll(); }

void CFramePump::ReleaseAll() {
    format_ = nullptr;
    fileReader_.reset();
    parser_ = nullptr;
    decoder_ = nullptr;
    pending_ = nullptr;
    parserEnded_ = false;
    decoderDrained_ = false;
}

HRESULT CFramePump::Report(std::uint32_t code) const {
    if (state_.reportError) return state_.reportError(code);
    return code == 0 ? S_OK : MakeHResult(0x80040300u);
}

HRESULT CFramePump::PumpParsedFrame(IUnknown** frame) {
    try {
        return PumpParsedFrameBody(frame);
    } catch (...) {
        return Report(kCodeUnexpected);
    }
}

HRESULT CFramePump::PumpParsedFrameBody(IUnknown** frame) {
    LONG lastRead = static_cast<LONG>(kPieceSize);
    if (!parser_ || !fileReader_) return Report(kCodeMemory);
    for (;;) {
        ComPtr<IUnknown> parsed;
        parser_->GetFrame(0, parsed.put());
        if (parsed) {
            ComPtr<IMediaData> data;
            if (SUCCEEDED(parsed.As(IID_IMediaData, &data)) && data) data->SetTimeStamp(state_.currentTime);
            if (frame) parsed->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(frame));
            return S_OK;
        }
        if (lastRead < static_cast<LONG>(kPieceSize)) {
            // The file is exhausted.  A framer keeps its last picture until it
            // sees what follows, so tell it once that nothing follows.
            if (!parserEnded_) {
                parserEnded_ = true;
                parser_->EndOfStream();
                continue;
            }
            return Report(kCodeStreamClosed);
        }
        if (!FeedParser(&lastRead)) return Report(kCodeMemory);
    }
}

bool CFramePump::FeedParser(LONG* lastRead) {
    ComPtr<IMediaData> buffer;
    HRESULT hr = fileReader_->Read(buffer.put(), kPieceSize);
    if (hr != S_OK || !buffer) return false;
    *lastRead = 0;
    buffer->GetValidLength(lastRead);
    LONG consumed = 0;
    parser_->PutBuffer(buffer.get(), &consumed);
    return true;
}

void CFramePump::TakeDrainedPicture() {
    if (!decoder_) return;
    if (!decoderDrained_) {
        decoderDrained_ = true;
        decoder_->Drain();
    }
    ComPtr<IUnknown> picture;
    decoder_->GetPicture(picture.put());
    if (picture) picture.As(IID_IMediaData, &pending_);
}

LONG CFramePump::PullSample() {
    pending_ = nullptr;
    for (;;) {
        ComPtr<IUnknown> frame;
        if (PumpParsedFrame(frame.put()) != S_OK || !frame) break;
        if (state_.compressedMode) {
            frame.As(IID_IMediaData, &pending_);
        } else if (decoder_) {
            Decode(frame.get());
        }
        if (pending_) {
            NotePulled();
            return 0;
        }
    }
    // The parser has nothing more: the decoder still holds the pictures that
    // display after the last one it gave out.
    if (!state_.compressedMode) TakeDrainedPicture();
    NotePulled();
    return 0;
}

void CFramePump::NotePulled() {
    if (!pending_) {
        trail_.Break();
        return;
    }
    double duration = 0.0;
    pending_->GetDuration(&duration);
    trail_.Pulled(duration, state_.compressedMode);
}

void CFramePump::Decode(IUnknown* frame) {
    ComPtr<ICompressedVideoFrame> compressed;
    if (SUCCEEDED(frame->QueryInterface(IID_ICompressedVideoFrame, compressed.put_void())) && compressed) {
        const BYTE* data = nullptr;
        LONG length = 0;
        compressed->GetData(&data, &length);
        if (data && length > 0) {
            QETMedia::CodedPictureInfo info = QETMedia::ParseCodedPicture(data, static_cast<std::size_t>(length));
            if (info.IsField()) fieldPictures_ = true;
            if (info.type == QET_PICTURE_I || info.type == QET_PICTURE_P) ++referencesSinceReset_;
            // A sequence ends: the decoder may give out what it holds at once.
            if (info.endsSequence) referencesSinceReset_ = 0;
        }
    }
    decoder_->PutFrame(0, frame);
    ComPtr<IUnknown> picture;
    decoder_->GetPicture(picture.put());
    if (picture) picture.As(IID_IMediaData, &pending_);
}

HRESULT CFramePump::ReadVideo(IUnknown** pVideo) {
    if (!pVideo) return S_OK;
    *pVideo = nullptr;
    for (;;) {
        if (!pending_) {
            PullSample();
            if (!pending_) return S_OK;
        }
        ComPtr<IMediaData> sample = std::move(pending_);
        trail_.TookPending();
        if (state_.compressedMode) {
            ComPtr<ICompressedVideoFrame> frame;
            if (FAILED(sample.As(IID_ICompressedVideoFrame, &frame)) || !frame) {
                trail_.Break();
                return S_OK;
            }
            LONG indicator = 0;
            double duration = 0.0;
            frame->GetStampIndicator(&indicator);
            frame->GetDuration(&duration);
            frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVideo));
            if (indicator == 1) frame->SetTimeStamp(state_.currentTime);
            state_.currentTime += duration;
        } else {
            ComPtr<IUncompressedVideoFrame> frame;
            if (FAILED(sample.As(IID_IUncompressedVideoFrame, &frame)) || !frame) {
                trail_.Break();
                return S_OK;
            }
            double duration = 0.0;
            frame->GetDuration(&duration);
            frame->SetTimeStamp(state_.currentTime);
            state_.currentTime += duration;
            frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVideo));
        }
        if (*pVideo) return S_OK;
    }
}

HRESULT CFramePump::CreateDecoder() {
    if (!decoder_) {
        QETMedia::CreateComponent(CLSID_VideoDecoder, IID_IVideoDecoder, decoder_.put_void());
        if (!decoder_) return Report(kCodeNotInstalled);
    }
    if (format_) decoder_->SetInputFormat(format_.get());
    ApplyDecoderThreads();
    decoder_->Start();
    return S_OK;
}

}  // namespace QETDelivery
