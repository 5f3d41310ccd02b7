// The pump as a timer of pictures: with the timing decoder in place of the
// video decoder, the samples it pulls are the pictures decoding would give,
// at the times decoding would give them, found from the headers alone.
#include <new>

#include "delivery/FramePump.h"
#include "media/TimingDecoder.h"

namespace QETDelivery {

ErrorCode CFramePump::CreateTimingDecoder() {
    decoder_ = nullptr;
    ComPtr<QETMedia::TimingDecoder> timing = MakeComObject<QETMedia::TimingDecoder>();
    if (!timing || FAILED(timing->QueryInterface(IID_IVideoDecoder, decoder_.put_void()))) return ErrorCode::Memory;
    decoder_->Start();
    decoderStarted_ = true;
    return ErrorCode::None;
}

ErrorCode CFramePump::ReadTimes(double* stamp, double* duration, bool* got) {
    *got = false;
    ErrorCode failure = ErrorCode::None;
    if (!pending_) {
        failure = PullSample();
        if (!pending_) return failure;
    }
    // As ReadVideo stamps a sample: from where the timeline stands to its end.
    *stamp = state_.currentTime;
    *duration = pendingEnd_ - state_.currentTime;
    *got = true;
    state_.currentTime = pendingEnd_;
    lastPts_ = pendingPts_;
    Consumed();
    return failure;
}

}  // namespace QETDelivery
