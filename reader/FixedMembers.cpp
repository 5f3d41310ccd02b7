// Members that give a fixed answer or read or write one plain field.  Each
// takes the object lock like every other member (but for the three that do
// nothing at all), so a host sees them serialised with OpenFile.
#include "reader/Cm2vFile3.h"

namespace {

// SeekMode and CompressedVideo answer a missing out pointer with this plain
// value (the code of "Invalid argument."), not a failure result.
constexpr HRESULT kPlainInvalidArgument = 8;

template <class T, class V>
HRESULT Write(T* out, V value) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
}

HRESULT WriteNull(IUnknown** out) { return Write(out, nullptr); }

}  // namespace

HRESULT Cm2vFile3::CreateVideoFile(BSTR) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::ReadAudio(DOUBLE, IUnknown** pAudio) {
    Lock lock = TakeLock();
    return WriteNull(pAudio);
}

HRESULT Cm2vFile3::ReadAudioSamples(LONG, IUnknown** pAudio) {
    Lock lock = TakeLock();
    return WriteNull(pAudio);
}

HRESULT Cm2vFile3::ReadData(IUnknown** pData) {
    Lock lock = TakeLock();
    return WriteNull(pData);
}

HRESULT Cm2vFile3::WriteVideo(IUnknown*) {
    Lock lock = TakeLock();
    return S_OK;
}

// No lock: nothing to guard.
HRESULT Cm2vFile3::WriteAudio(IUnknown*) { return S_OK; }

// No lock: nothing to guard.
HRESULT Cm2vFile3::WriteData(IUnknown*) { return S_OK; }

HRESULT Cm2vFile3::get_SeekEnabled(VARIANT_BOOL* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, VARIANT_TRUE);
}

HRESULT Cm2vFile3::get_SeekMode(LONG* pVal) {
    Lock lock = TakeLock();
    if (!pVal) return kPlainInvalidArgument;
    *pVal = state_.seekMode;
    return S_OK;
}

HRESULT Cm2vFile3::put_SeekMode(LONG newVal) {
    Lock lock = TakeLock();
    state_.seekMode = newVal;
    return S_OK;
}

HRESULT Cm2vFile3::SkipAudio(DOUBLE) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::SkipData(DOUBLE) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_CompressedVideo(VARIANT_BOOL* pVal) {
    Lock lock = TakeLock();
    if (!pVal) return kPlainInvalidArgument;
    *pVal = state_.compressedMode == 1 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Cm2vFile3::put_CompressedVideo(VARIANT_BOOL newVal) {
    Lock lock = TakeLock();
    // Only the automation true switches it on; 1 and other values do not.
    state_.compressedMode = newVal == VARIANT_TRUE ? 1 : 0;
    return S_OK;
}

HRESULT Cm2vFile3::get_CompressedAudio(VARIANT_BOOL* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, VARIANT_FALSE);
}

HRESULT Cm2vFile3::put_CompressedAudio(VARIANT_BOOL) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_CompressedData(VARIANT_BOOL* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, VARIANT_FALSE);
}

HRESULT Cm2vFile3::put_CompressedData(VARIANT_BOOL) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_audioFormat(IUnknown** pVal) {
    Lock lock = TakeLock();
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::put_audioFormat(IUnknown*) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_dataFormat(IUnknown** pVal) {
    Lock lock = TakeLock();
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::put_dataFormat(IUnknown*) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_videoCurrentTime(DOUBLE* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, state_.currentTime);
}

HRESULT Cm2vFile3::get_audioCurrentTime(DOUBLE* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 0.0);
}

HRESULT Cm2vFile3::get_dataCurrentTime(DOUBLE* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 0.0);
}

HRESULT Cm2vFile3::get_videoDuration(DOUBLE* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, state_.duration);
}

HRESULT Cm2vFile3::get_audioDuration(DOUBLE* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 0.0);
}

HRESULT Cm2vFile3::get_dataDuration(DOUBLE* pVal) {
    Lock lock = TakeLock();
    HRESULT hr = Write(pVal, 0.0);
    return SUCCEEDED(hr) ? S_FALSE : hr;
}

HRESULT Cm2vFile3::get_videoTracksCount(LONG* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 1);
}

// No lock: nothing to guard.
HRESULT Cm2vFile3::put_videoTracksCount(LONG) { return S_OK; }

HRESULT Cm2vFile3::get_audioTracksCount(LONG* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 0);
}

HRESULT Cm2vFile3::put_audioTracksCount(LONG) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_dataTracksCount(LONG* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 0);
}

HRESULT Cm2vFile3::put_dataTracksCount(LONG) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_videoTrackNumber(LONG* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 0);
}

HRESULT Cm2vFile3::put_videoTrackNumber(LONG newVal) {
    Lock lock = TakeLock();
    return state_.opened == 1 && newVal == 0 ? S_OK : S_FALSE;
}

HRESULT Cm2vFile3::get_audioTrackNumber(LONG* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, -1);
}

HRESULT Cm2vFile3::put_audioTrackNumber(LONG) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_dataTrackNumber(LONG* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, -1);
}

HRESULT Cm2vFile3::put_dataTrackNumber(LONG) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_availableVideoFormatsCount(LONG* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 2);
}

HRESULT Cm2vFile3::get_availableAudioFormatsCount(LONG* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 0);
}

HRESULT Cm2vFile3::get_availableAudioFormat(LONG, IUnknown** pVal) {
    Lock lock = TakeLock();
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::get_availableDataFormatsCount(LONG* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, 0);
}

HRESULT Cm2vFile3::get_availableDataFormat(LONG, IUnknown** pVal) {
    Lock lock = TakeLock();
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::get_VideoFrameTrasformFilter(IUnknown** pVal) {
    Lock lock = TakeLock();
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::get_ExtraData(IUnknown** pVal) {
    Lock lock = TakeLock();
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::put_ExtraData(IUnknown*) {
    Lock lock = TakeLock();
    return S_OK;
}

HRESULT Cm2vFile3::get_ExtraDataEnabled(VARIANT_BOOL* pVal) {
    Lock lock = TakeLock();
    return Write(pVal, VARIANT_FALSE);
}

HRESULT Cm2vFile3::put_ExtraDataEnabled(VARIANT_BOOL) {
    Lock lock = TakeLock();
    return S_OK;
}
