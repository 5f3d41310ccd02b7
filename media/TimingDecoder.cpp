/*
 * Mimics a video decoder's output without decoding, giving pictures that carry only times and a
 * serial. PutFrame asks entry_ and restart_ whether a picture would come out, numbers the kept
 * ones with clock_ and parks them in waiting_. GiveOut moves those the clock no longer holds to
 * out_, where GetPicture takes them one by one. Drain lets the rest go, and the next accepted
 * frame after it starts from a full reset.
 */
#include "media/TimingDecoder.h"

#include <algorithm>
#include <new>

#include "media/CodedPictureInfo.h"
#include "media/CompressedVideoFrame.h"
#include "media/MediaSample.h"
#include "media/PictureSerial.h"

namespace QETMedia {

namespace {

// A picture without bytes: its time stamp and duration alone.
class TimedPicture final : public MediaSample<> {
public:
    TimedPicture(double timeStamp, double duration) {
        timeStamp_ = timeStamp;
        duration_ = duration;
    }
    HRESULT STDMETHODCALLTYPE Allocate(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppData) override {
        if (!ppData) return E_POINTER;
        *ppData = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValidLength(LONG* pLength) override {
        if (!pLength) return E_POINTER;
        *pLength = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValidLength(LONG) override { return E_NOTIMPL; }
};

// Ticks for ordering only: every picture lasts the same.
constexpr std::int64_t kOrderTicks = 1;

}  // namespace

HRESULT TimingDecoder::SetInputFormat(IUnknown* pFormat) { return pFormat ? S_OK : E_POINTER; }

HRESULT TimingDecoder::Reset() {
    entry_.Reset();
    restart_ = QETSyntax::DecoderRestartLoss();
    clock_.Reset();
    waiting_.clear();
    out_.clear();
    draining_ = false;
    return S_OK;
}

namespace {

// The frame and what its headers say.
HRESULT HeadersOf(IUnknown* pFrame, ComPtr<ICompressedVideoFrame>* frame, CodedPictureInfo* info) {
    const BYTE* data = nullptr;
    LONG length = 0;
    const HRESULT hr = CodedBytesOf(pFrame, frame, &data, &length);
    if (SUCCEEDED(hr)) *info = CodedPictureOf(frame->get(), data, length);
    return hr;
}

}  // namespace

HRESULT TimingDecoder::PutFrame(LONG flags, IUnknown* pFrame) {
    ComPtr<ICompressedVideoFrame> frame;
    CodedPictureInfo info;
    // Comes before the reset below, so a frame that cannot be read leaves a drained decoder as it
    // is.
    if (const HRESULT hr = HeadersOf(pFrame, &frame, &info); FAILED(hr)) return hr;
    // New input after the end: a new stream, as the video decoder takes it.
    if (draining_) Reset();
    // Without a picture type there is nothing to time, so neither the clock nor the queue sees the
    // frame.
    if (info.type == 0) return S_FALSE;
    double duration = 0.0, timeStamp = 0.0;
    frame->GetDuration(&duration);
    frame->GetTimeStamp(&timeStamp);
    try {
        const CDecoderEntry::Fate fate = entry_.OnPicture(info, flags);
        const bool reference = info.type != QET_PICTURE_B;
        // What libavcodec is given it reads, passed over or not: a new
        // picture size makes it drop the reference picture it holds.
        if (!fate.drop && info.hasSequenceHeader && restart_.OnSequenceHeader(info.sequenceFields)) {
            // Must precede LoseHeld: IsHeld has to recognise the held picture so that it leaves
            // the queue without being given out.
            std::erase_if(waiting_, [this](const Waiting& w) { return clock_.IsHeld(w.serial); });
            clock_.LoseHeld();
        }
        bool decoded = !fate.drop && !fate.discard;
        // A second field is not reported, as its picture already was. The call stands before "&&
        // decoded" so that restart_ also counts pictures that are passed over.
        if (!fate.secondField && !fate.drop)
            decoded = restart_.OnPicture(reference, info.type == QET_PICTURE_I, info.OpenGroup()) && decoded;
        if (fate.secondField) {
            if (decoded && !waiting_.empty()) {
                clock_.OnPicture(reference, true, kOrderTicks);
                // Both fields make one picture: durations of 40 and 40 ms give 80, under the first
                // field's time stamp and serial. Clearing the field mark lets GiveOut release it.
                waiting_.back().duration += duration;
                waiting_.back().field = false;
            }
        } else if (decoded) {
            const std::uint64_t serial = clock_.OnPicture(reference, info.IsField(), kOrderTicks);
            waiting_.push_back({serial, SerialOf(pFrame), timeStamp, duration, info.IsField()});
        }
        if (info.endsSequence) {
            clock_.OnSequenceEnd();
            entry_.OnSequenceEnd();
        }
        // Runs after the clock has taken this picture in, since that may free one held earlier. At
        // a sequence end a lone first field no longer waits for its partner.
        GiveOut(info.endsSequence);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void TimingDecoder::GiveOut(bool all) {
    std::vector<Waiting> ready;
    std::vector<Waiting> still;
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        const Waiting& w = waiting_[i];
        // A first field at the back stays, because its second field may still add to its duration.
        // Passing all lifts only this rule; a picture the clock holds stays regardless.
        const bool whole = all || !(w.field && i + 1 == waiting_.size());
        (whole && !clock_.IsHeld(w.serial) ? ready : still).push_back(w);
    }
    std::int64_t start = 0, ticks = 0;
    const auto startOf = [&](const Waiting& w) { return clock_.Find(w.serial, &start, &ticks) ? start : 0; };
    // The queue is in stream order, so pictures freed together are sorted by clock start; equal
    // starts, including the 0 used when the clock finds none, keep stream order.
    std::stable_sort(ready.begin(), ready.end(),
                     [&](const Waiting& a, const Waiting& b) { return startOf(a) < startOf(b); });
    for (const Waiting& w : ready) {
        ComPtr<TimedPicture> made = MakeComObject<TimedPicture>(w.timeStamp, w.duration);
        ComPtr<IMediaData> picture;
        if (!made || FAILED(made->QueryInterface(IID_IMediaData, picture.put_void()))) throw std::bad_alloc();
        // Left unset when the frame had none, so that GetSerial answers S_FALSE instead of
        // presenting 0 as a real serial.
        if (w.pictureSerial) made->SetSerial(*w.pictureSerial);
        out_.push_back(std::move(picture));
    }
    waiting_ = std::move(still);
}

HRESULT TimingDecoder::GetPicture(IUnknown** ppPicture) {
    if (!ppPicture) return E_POINTER;
    *ppPicture = nullptr;
    if (out_.empty()) return S_OK;
    ComPtr<IMediaData> picture = std::move(out_.front());
    out_.pop_front();
    return picture->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppPicture));
}

HRESULT TimingDecoder::Drain() {
    if (draining_) return S_OK;
    draining_ = true;
    // Needed before GiveOut, which would otherwise keep the held picture in the queue even when
    // asked for everything.
    clock_.ShowHeld();
    try {
        GiveOut(true);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace QETMedia
