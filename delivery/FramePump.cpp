#include "delivery/FramePump.h"

#include <cmath>

#include "media/CodedPictureInfo.h"
#include "media/ComponentRegistry.h"
#include "media/VideoDecoder.h"

namespace QETDelivery {

CFramePump::CFramePump(DeliveryState& state) : state_(state) {}

CFramePump::~CFramePump() { ReleaseAll(); }

void CFramePump::ReleaseAll() {
    format_ = nullptr;
    shownFormat_ = nullptr;
    fileReader_.reset();
    parser_ = nullptr;
    decoder_ = nullptr;
    pending_ = nullptr;
    parserEnded_ = false;
    decoderDrained_ = false;
    entryOffset_ = -1;
}

HRESULT CFramePump::Report(ErrorCode code) const {
    if (state_.reportError) return state_.reportError(code);
    return code == ErrorCode::None ? S_OK : MakeHResult(0x80040300u);
}

HRESULT CFramePump::PumpParsedFrame(IUnknown** frame) {
    try {
        return PumpParsedFrameBody(frame);
    } catch (...) {
        return Report(ErrorCode::Unexpected);
    }
}

HRESULT CFramePump::PumpParsedFrameBody(IUnknown** frame) {
    LONG lastRead = static_cast<LONG>(kPieceSize);
    if (!parser_ || !fileReader_) return Report(ErrorCode::Memory);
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
            return Report(ErrorCode::StreamClosed);
        }
        if (!FeedParser(&lastRead)) return Report(ErrorCode::Memory);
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

namespace {

QETMedia::CodedPictureInfo InfoOf(IUnknown* frame, double* duration) {
    QETMedia::CodedPictureInfo info;
    ComPtr<ICompressedVideoFrame> compressed;
    if (FAILED(frame->QueryInterface(IID_ICompressedVideoFrame, compressed.put_void())) || !compressed) return info;
    const BYTE* data = nullptr;
    LONG length = 0;
    compressed->GetData(&data, &length);
    compressed->GetDuration(duration);
    if (data && length > 0) info = QETMedia::ParseCodedPicture(data, static_cast<std::size_t>(length));
    return info;
}

}  // namespace

void CFramePump::TakeCompressed(IUnknown* frame) {
    double duration = 0.0;
    const QETMedia::CodedPictureInfo info = InfoOf(frame, &duration);
    bool discard = false;
    if (info.type != 0) times_.OnFrame(info, duration, &discard);
    double start = 0.0, end = 0.0;
    times_.CodedFrameTimes(codedFrames_++, &start, &end);
    ComPtr<IMediaData> sample;
    if (FAILED(frame->QueryInterface(IID_IMediaData, sample.put_void())) || !sample) return;
    pending_ = std::move(sample);
    pendingStart_ = start;
    pendingEnd_ = end > state_.currentTime ? end : state_.currentTime + duration;
}

bool CFramePump::SkipGoal::Reached(double currentTime) const {
    return byTime ? !(currentTime + kTimeTolerance < target) : pictures <= 0;
}

bool CFramePump::Decode(IUnknown* frame, SkipGoal* goal) {
    double duration = 0.0;
    const QETMedia::CodedPictureInfo info = InfoOf(frame, &duration);
    if (info.type == 0) {
        decoder_->PutFrame(0, frame);
        return false;
    }
    bool discard = false;
    const std::uint64_t serial = times_.OnFrame(info, duration, &discard);
    bool skipped = false;
    double start = 0.0, end = 0.0;
    if (!discard && goal && !goal->Reached(state_.currentTime) && times_.TimesOfArrivedB(serial, &start, &end) &&
        end > state_.currentTime + kTimeTolerance &&
        (goal->byTime ? end <= goal->target + kTimeTolerance : goal->pictures > 0)) {
        // Nothing refers to a B-picture and it is shown as soon as decoded:
        // every picture shown before it has come out already.
        discard = true;
        skipped = true;
        state_.currentTime = end;
        if (!goal->byTime) --goal->pictures;
        if (nextNumber_ >= 0) ++nextNumber_;
    }
    ComPtr<IMediaData> data;
    if (SUCCEEDED(frame->QueryInterface(IID_IMediaData, data.put_void())) && data)
        data->SetTimeStamp(static_cast<double>(serial));
    decoder_->PutFrame(discard ? QETMedia::kPutFrameDiscard : 0, frame);
    if (info.endsSequence) times_.OnSequenceEnd();
    return skipped;
}

bool CFramePump::TakePicture() {
    for (;;) {
        ComPtr<IUnknown> picture;
        decoder_->GetPicture(picture.put());
        if (!picture) return false;
        ComPtr<IMediaData> sample;
        if (FAILED(picture.As(IID_IMediaData, &sample)) || !sample) continue;
        double stamp = 0.0, duration = 0.0;
        sample->GetTimeStamp(&stamp);
        sample->GetDuration(&duration);
        double start = 0.0, end = 0.0;
        if (!(stamp >= 0.0) || !times_.TimesOf(static_cast<std::uint64_t>(std::llround(stamp)), &start, &end)) {
            start = state_.currentTime;
            end = start + duration;
        }
        // A picture that ends where the timeline already stands is before
        // the entry (or behind a picture delivered in its place): not shown.
        if (!(end > state_.currentTime + kTimeTolerance)) continue;
        pending_ = std::move(sample);
        pendingStart_ = start;
        pendingEnd_ = end;
        return true;
    }
}

void CFramePump::Pull(SkipGoal* goal) {
    pending_ = nullptr;
    for (;;) {
        if (!state_.compressedMode && decoder_ && TakePicture()) return;
        ComPtr<IUnknown> frame;
        if (PumpParsedFrame(frame.put()) != S_OK || !frame) break;
        if (state_.compressedMode || !decoder_) {
            TakeCompressed(frame.get());
            if (pending_) return;
            continue;
        }
        if (Decode(frame.get(), goal) && goal->Reached(state_.currentTime)) return;
    }
    // The parser has nothing more: the decoder still holds the pictures that
    // display after the last one it gave out.
    if (state_.compressedMode || !decoder_) return;
    if (!decoderDrained_) {
        decoderDrained_ = true;
        times_.OnEndOfStream();
        decoder_->Drain();
    }
    TakePicture();
}

LONG CFramePump::PullSample() {
    Pull(nullptr);
    return 0;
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
        // The sample lasts from where the timeline stands to its end.
        const double start = state_.currentTime;
        const double duration = pendingEnd_ - start;
        if (state_.compressedMode) {
            ComPtr<ICompressedVideoFrame> frame;
            if (FAILED(sample.As(IID_ICompressedVideoFrame, &frame)) || !frame) {
                entryOffset_ = -1;
                return S_OK;
            }
            LONG indicator = 0;
            frame->GetStampIndicator(&indicator);
            sample->SetDuration(duration);
            frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVideo));
            if (indicator == 1) frame->SetTimeStamp(start);
        } else {
            ComPtr<IUncompressedVideoFrame> frame;
            if (FAILED(sample.As(IID_IUncompressedVideoFrame, &frame)) || !frame) {
                entryOffset_ = -1;
                return S_OK;
            }
            sample->SetDuration(duration);
            frame->SetTimeStamp(start);
            frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVideo));
        }
        state_.currentTime = pendingEnd_;
        Consumed();
        if (*pVideo) return S_OK;
    }
}

void CFramePump::Consumed() {
    pending_ = nullptr;
    if (nextNumber_ >= 0) ++nextNumber_;
}

bool CFramePump::NextPictureStart(double* start) {
    if (!pending_) PullSample();
    if (!pending_) return false;
    *start = pendingStart_ > state_.currentTime ? state_.currentTime : pendingStart_;
    return true;
}

HRESULT CFramePump::CreateDecoder() {
    if (!decoder_) {
        QETMedia::CreateComponent(CLSID_VideoDecoder, IID_IVideoDecoder, decoder_.put_void());
        if (!decoder_) return Report(ErrorCode::NotInstalled);
    }
    if (format_) decoder_->SetInputFormat(format_.get());
    ApplyDecoderThreads();
    decoder_->Start();
    return S_OK;
}

}  // namespace QETDelivery
