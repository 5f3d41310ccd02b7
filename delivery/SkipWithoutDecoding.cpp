// Skipping forward in decoded mode without decoding the B pictures that the
// skip consumes whole.  No picture refers to a B picture, and once the
// decoder runs past the first two reference pictures after a reposition, a
// frame-coded B picture is the very next picture it would give out; so
// passing over it changes neither what follows nor the timeline arithmetic.
#include "delivery/FramePump.h"
#include "media/CodedPictureInfo.h"

namespace QETDelivery {

bool CFramePump::SkippableUndecoded(IUnknown* frame, double remaining, double* duration) {
    if (fieldPictures_ || referencesSinceReset_ < 2) return false;
    ComPtr<ICompressedVideoFrame> compressed;
    if (FAILED(frame->QueryInterface(IID_ICompressedVideoFrame, compressed.put_void())) || !compressed) return false;
    LONG type = 0;
    compressed->GetPictureType(&type);
    if (type != QET_PICTURE_B) return false;
    const BYTE* data = nullptr;
    LONG length = 0;
    compressed->GetData(&data, &length);
    if (!data || length <= 0) return false;
    QETMedia::CodedPictureInfo info = QETMedia::ParseCodedPicture(data, static_cast<std::size_t>(length));
    if (info.type != QET_PICTURE_B) return false;
    if (info.IsField()) {
        fieldPictures_ = true;
        return false;
    }
    double d = 0.0;
    compressed->GetDuration(&d);
    if (!(d <= remaining)) return false;
    *duration = d;
    return true;
}

bool CFramePump::PullSampleForSkip(double remaining, double* skipped) {
    if (state_.compressedMode || !decoder_) {
        PullSample();
        return false;
    }
    pending_ = nullptr;
    for (;;) {
        ComPtr<IUnknown> frame;
        if (PumpParsedFrame(frame.put()) != S_OK || !frame) break;
        if (SkippableUndecoded(frame.get(), remaining, skipped)) {
            trail_.TookUndecoded(*skipped);
            return true;
        }
        Decode(frame.get());
        if (pending_) {
            NotePulled();
            return false;
        }
    }
    TakeDrainedPicture();
    NotePulled();
    return false;
}

}  // namespace QETDelivery
