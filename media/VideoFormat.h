// A video format description.  Made by the class factory it is empty until
// SetCompression; the stream parser fills one from the first sequence header.
#pragma once

#include "media/ComObject.h"
#include "media/SequenceInfo.h"

namespace QETMedia {

class VideoFormat final : public ComObject<IVideoFormat> {
public:
    VideoFormat() = default;
    // The format of a stream: compression code, size, aspect, rate, chroma,
    // profile/level, interlacing and the bitrate of the sequence header.
    explicit VideoFormat(const SequenceInfo& sequence);

    HRESULT STDMETHODCALLTYPE SetCompression(DWORD code) override;
    // Accepted values: 21 (a video format); any other fails with E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE SetFormatKind(LONG kind) override;
    // Always 0: whoever holds the format may set its bitrate.
    HRESULT STDMETHODCALLTYPE GetBitrateFixed(SHORT* pFixed) override;
    HRESULT STDMETHODCALLTYPE SetBitrate(LONG bitsPerSecond) override;
    HRESULT STDMETHODCALLTYPE GetCompression(DWORD* pCode) override;
    HRESULT STDMETHODCALLTYPE GetBitrate(LONG* pBitsPerSecond) override;
    HRESULT STDMETHODCALLTYPE GetWidth(LONG* pWidth) override;
    HRESULT STDMETHODCALLTYPE GetHeight(LONG* pHeight) override;
    HRESULT STDMETHODCALLTYPE GetDisplayAspect(LONG* pNumerator, LONG* pDenominator) override;
    HRESULT STDMETHODCALLTYPE GetFrameRate(LONG* pNumerator, LONG* pDenominator) override;
    HRESULT STDMETHODCALLTYPE GetChromaFormat(LONG* pChroma) override;
    HRESULT STDMETHODCALLTYPE GetProfileLevel(LONG* pProfile, LONG* pLevel) override;
    HRESULT STDMETHODCALLTYPE GetInterlaced(VARIANT_BOOL* pInterlaced) override;

    // This format as a film reading of 3:2 soft telecine shows it: the frame
    // rate four fifths of this one's (24000/1001 for 30000/1001), progressive.
    ComPtr<VideoFormat> FilmVariant() const;

private:
    DWORD compression_ = 0;
    LONG bitrate_ = 0;
    LONG width_ = 0;
    LONG height_ = 0;
    LONG aspectNum_ = 0;
    LONG aspectDen_ = 0;
    LONG rateNum_ = 0;
    LONG rateDen_ = 0;
    LONG chroma_ = 0;
    LONG profile_ = 0;
    LONG level_ = 0;
    bool interlaced_ = false;
};

}  // namespace QETMedia
