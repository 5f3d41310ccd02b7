/*
 * Keeps the description of a video stream in plain fields behind COM getters. A SequenceInfo fills
 * them in one go, or they start at zero; afterwards only the compression code and the bitrate have
 * setters that change anything. FilmVariant derives a separate object, so later changes to either
 * do not touch the other. The getters check every output pointer before writing through the first,
 * so a call that fails with E_POINTER writes nothing.
 */
#include "media/VideoFormat.h"

#include <cstdint>
#include <numeric>

namespace QETMedia {

namespace {
constexpr LONG kVideoFormatKind = QET_FORMAT_KIND_VIDEO;
}

VideoFormat::VideoFormat(const SequenceInfo& s)
    : compression_(s.mpeg2 ? QET_FOURCC_MPG2 : QET_FOURCC_MPG1),
      bitrate_(s.BitsPerSecond()),
      width_(static_cast<LONG>(s.width)),
      height_(static_cast<LONG>(s.height)),
      chroma_(s.chromaFormat >= 1 && s.chromaFormat <= 3 ? static_cast<LONG>(s.chromaFormat) : 0),
      interlaced_(!s.progressiveSequence) {
    s.DisplayAspect(&aspectNum_, &aspectDen_);
    s.FrameRate(&rateNum_, &rateDen_);
    // One byte holds both values: 0x48 splits into profile 4 and level 8. For MPEG-1 both stay 0.
    if (s.mpeg2) {
        // The escape bit stays in the profile: 4:2:2 and multi-view give 8.
        profile_ = static_cast<LONG>(s.profileLevel >> 4);
        level_ = static_cast<LONG>(s.profileLevel & 0x0F);
    }
}

HRESULT VideoFormat::SetCompression(DWORD code) {
    compression_ = code;
    return S_OK;
}

HRESULT VideoFormat::SetFormatKind(LONG kind) {
    // Video is the only kind there is: it changes nothing.
    if (kind != kVideoFormatKind) return E_INVALIDARG;
    return S_OK;
}

HRESULT VideoFormat::GetBitrateFixed(SHORT* pFixed) {
    if (!pFixed) return E_POINTER;
    *pFixed = 0;
    return S_OK;
}

HRESULT VideoFormat::SetBitrate(LONG bitsPerSecond) {
    // A negative rate leaves the old one in place; 0 is accepted.
    if (bitsPerSecond < 0) return E_INVALIDARG;
    bitrate_ = bitsPerSecond;
    return S_OK;
}

HRESULT VideoFormat::GetCompression(DWORD* pCode) {
    if (!pCode) return E_POINTER;
    *pCode = compression_;
    return S_OK;
}

HRESULT VideoFormat::GetBitrate(LONG* pBitsPerSecond) {
    if (!pBitsPerSecond) return E_POINTER;
    *pBitsPerSecond = bitrate_;
    return S_OK;
}

HRESULT VideoFormat::GetWidth(LONG* pWidth) {
    if (!pWidth) return E_POINTER;
    *pWidth = width_;
    return S_OK;
}

HRESULT VideoFormat::GetHeight(LONG* pHeight) {
    if (!pHeight) return E_POINTER;
    *pHeight = height_;
    return S_OK;
}

HRESULT VideoFormat::GetDisplayAspect(LONG* pNumerator, LONG* pDenominator) {
    if (!pNumerator || !pDenominator) return E_POINTER;
    *pNumerator = aspectNum_;
    *pDenominator = aspectDen_;
    return S_OK;
}

HRESULT VideoFormat::GetFrameRate(LONG* pNumerator, LONG* pDenominator) {
    if (!pNumerator || !pDenominator) return E_POINTER;
    *pNumerator = rateNum_;
    *pDenominator = rateDen_;
    return S_OK;
}

HRESULT VideoFormat::GetChromaFormat(LONG* pChroma) {
    if (!pChroma) return E_POINTER;
    *pChroma = chroma_;
    return S_OK;
}

HRESULT VideoFormat::GetProfileLevel(LONG* pProfile, LONG* pLevel) {
    if (!pProfile || !pLevel) return E_POINTER;
    *pProfile = profile_;
    *pLevel = level_;
    return S_OK;
}

HRESULT VideoFormat::GetInterlaced(VARIANT_BOOL* pInterlaced) {
    if (!pInterlaced) return E_POINTER;
    *pInterlaced = interlaced_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Copies field by field, so a field added to the class must be added here too. Returns null when
// the object cannot be made.
ComPtr<VideoFormat> VideoFormat::FilmVariant() const {
    ComPtr<VideoFormat> film = MakeComObject<VideoFormat>();
    if (!film) return film;
    VideoFormat& f = *film;
    f.compression_ = compression_;
    f.bitrate_ = bitrate_;
    f.width_ = width_;
    f.height_ = height_;
    f.aspectNum_ = aspectNum_;
    f.aspectDen_ = aspectDen_;
    f.chroma_ = chroma_;
    f.profile_ = profile_;
    f.level_ = level_;
    f.interlaced_ = false;
    // Telecine spreads four film frames over five video frames. 30000/1001 becomes 120000/5005,
    // and dividing by the common factor 5 gives 24000/1001. The products are formed in 64 bits
    // because four or five times a LONG may not fit a LONG.
    std::int64_t num = static_cast<std::int64_t>(rateNum_) * 4, den = static_cast<std::int64_t>(rateDen_) * 5;
    const std::int64_t g = std::gcd(num, den);
    // The divisor is 0 only when both numbers are, as in an empty format; the rate then stays 0/0
    // instead of dividing by zero.
    if (g > 0) num /= g, den /= g;
    f.rateNum_ = static_cast<LONG>(num);
    f.rateDen_ = static_cast<LONG>(den);
    return film;
}

}  // namespace QETMedia
