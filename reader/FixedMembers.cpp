// Members that give a fixed answer or read or write one plain field.  Each
// takes the object lock like every other member (but for the three that do
// nothing at all), so a host sees them serialised with OpenFile.
#include "reader/Cm2vFile3.h"

namespace QETReader {

namespace {

// SeekMode and CompressedVideo answer a missing out pointer with this plain
// value (the code of "Invalid argument."), not a failure result.
constexpr HRESULT kPlainInvalidArgument = 8;

// T comes from the pointer and V from the value, so a call can pass 0 for a LONG or nullptr for an
// interface pointer without a cast of its own.
template <class T, class V>
HRESULT Write(T* out, V value) {
    if (!out) return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
}

// A null result still comes with S_OK, so a host must test the pointer, not the return value, to
// learn that there is nothing to use.
HRESULT WriteNull(IUnknown** out) { return Write(out, nullptr); }

}  // namespace

// The name is ignored and no file is made, yet the host sees success.
HRESULT Cm2vFile3::CreateVideoFile(BSTR) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

// The requested time is ignored and the answer is the same whether or not a file is open.
HRESULT Cm2vFile3::ReadAudio(DOUBLE, IUnknown** pAudio) {
    ObjectLock lock(objectLock_);
    return WriteNull(pAudio);
}

HRESULT Cm2vFile3::ReadAudioSamples(LONG, IUnknown** pAudio) {
    ObjectLock lock(objectLock_);
    return WriteNull(pAudio);
}

HRESULT Cm2vFile3::ReadData(IUnknown** pData) {
    ObjectLock lock(objectLock_);
    return WriteNull(pData);
}

// The object passed in is neither kept nor released; the caller's reference stays the caller's.
HRESULT Cm2vFile3::WriteVideo(IUnknown*) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

// No lock: nothing to guard.
HRESULT Cm2vFile3::WriteAudio(IUnknown*) { return S_OK; }

// No lock: nothing to guard.
HRESULT Cm2vFile3::WriteData(IUnknown*) { return S_OK; }

// True even before a file is opened, since state_ is not consulted.
HRESULT Cm2vFile3::get_SeekEnabled(VARIANT_BOOL* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, VARIANT_TRUE);
}

HRESULT Cm2vFile3::get_SeekMode(LONG* pVal) {
    ObjectLock lock(objectLock_);
    // 8 is not negative, so SUCCEEDED holds for it; a caller must compare with S_OK to notice that
    // nothing was written.
    if (!pVal) return kPlainInvalidArgument;
    *pVal = state_.seekMode;
    return S_OK;
}

// Stores any value without a range check, and get_SeekMode gives the same value back.
HRESULT Cm2vFile3::put_SeekMode(LONG newVal) {
    ObjectLock lock(objectLock_);
    state_.seekMode = newVal;
    return S_OK;
}

// Moves nothing: the time that get_videoCurrentTime reports stays as it was.
HRESULT Cm2vFile3::SkipAudio(DOUBLE) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

HRESULT Cm2vFile3::SkipData(DOUBLE) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

HRESULT Cm2vFile3::get_CompressedVideo(VARIANT_BOOL* pVal) {
    ObjectLock lock(objectLock_);
    if (!pVal) return kPlainInvalidArgument;
    *pVal = state_.compressedMode == 1 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// VARIANT_TRUE is -1, so a host that writes 1 stores mode 0 and reads VARIANT_FALSE back.
HRESULT Cm2vFile3::put_CompressedVideo(VARIANT_BOOL newVal) {
    ObjectLock lock(objectLock_);
    // Only the automation true switches it on; 1 and other values do not.
    state_.compressedMode = newVal == VARIANT_TRUE ? 1 : 0;
    return S_OK;
}

// Stays false whatever was written, because put_CompressedAudio accepts a value without storing
// it.
HRESULT Cm2vFile3::get_CompressedAudio(VARIANT_BOOL* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, VARIANT_FALSE);
}

HRESULT Cm2vFile3::put_CompressedAudio(VARIANT_BOOL) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

HRESULT Cm2vFile3::get_CompressedData(VARIANT_BOOL* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, VARIANT_FALSE);
}

HRESULT Cm2vFile3::put_CompressedData(VARIANT_BOOL) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

HRESULT Cm2vFile3::get_audioFormat(IUnknown** pVal) {
    ObjectLock lock(objectLock_);
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::put_audioFormat(IUnknown*) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

HRESULT Cm2vFile3::get_dataFormat(IUnknown** pVal) {
    ObjectLock lock(objectLock_);
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::put_dataFormat(IUnknown*) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

// Gives the time last recorded in state_; the pump is not asked.
HRESULT Cm2vFile3::get_videoCurrentTime(DOUBLE* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, state_.currentTime);
}

HRESULT Cm2vFile3::get_audioCurrentTime(DOUBLE* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 0.0);
}

HRESULT Cm2vFile3::get_dataCurrentTime(DOUBLE* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 0.0);
}

// Like the current time, this comes from state_ as it stands, with no test for an open file.
HRESULT Cm2vFile3::get_videoDuration(DOUBLE* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, state_.duration);
}

HRESULT Cm2vFile3::get_audioDuration(DOUBLE* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 0.0);
}

HRESULT Cm2vFile3::get_dataDuration(DOUBLE* pVal) {
    ObjectLock lock(objectLock_);
    HRESULT hr = Write(pVal, 0.0);
    // Unlike the audio duration, the 0.0 written here comes with S_FALSE. A null pointer still
    // returns E_POINTER, since only a success is replaced.
    return SUCCEEDED(hr) ? S_FALSE : hr;
}

// Fixed at 1, even with no file open, and put_videoTracksCount does not change it.
HRESULT Cm2vFile3::get_videoTracksCount(LONG* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 1);
}

// No lock: nothing to guard.
HRESULT Cm2vFile3::put_videoTracksCount(LONG) { return S_OK; }

HRESULT Cm2vFile3::get_audioTracksCount(LONG* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 0);
}

HRESULT Cm2vFile3::put_audioTracksCount(LONG) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

HRESULT Cm2vFile3::get_dataTracksCount(LONG* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 0);
}

HRESULT Cm2vFile3::put_dataTracksCount(LONG) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

// Track numbers count from 0, so the single video track is number 0.
HRESULT Cm2vFile3::get_videoTrackNumber(LONG* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 0);
}

// Selects nothing; it only tells whether newVal names the one track of an open file. While opened
// is 1, 0 gives S_OK and 1 gives S_FALSE; otherwise 0 gives S_FALSE too. S_FALSE is a success
// code, so a host that tests with FAILED sees no error.
HRESULT Cm2vFile3::put_videoTrackNumber(LONG newVal) {
    ObjectLock lock(objectLock_);
    return state_.opened == 1 && newVal == 0 ? S_OK : S_FALSE;
}

// -1 means no track, in keeping with the count of 0; a 0 here would name a first track.
HRESULT Cm2vFile3::get_audioTrackNumber(LONG* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, -1);
}

HRESULT Cm2vFile3::put_audioTrackNumber(LONG) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

HRESULT Cm2vFile3::get_dataTrackNumber(LONG* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, -1);
}

HRESULT Cm2vFile3::put_dataTrackNumber(LONG) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

// This count is kept apart from CFramePump::AvailableVideoFormat, which answers for each index, so
// a change to the formats there needs a matching change here.
HRESULT Cm2vFile3::get_availableVideoFormatsCount(LONG* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 2);
}

HRESULT Cm2vFile3::get_availableAudioFormatsCount(LONG* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 0);
}

// No index is valid with a count of 0, yet any index gets S_OK and null and not a range error.
HRESULT Cm2vFile3::get_availableAudioFormat(LONG, IUnknown** pVal) {
    ObjectLock lock(objectLock_);
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::get_availableDataFormatsCount(LONG* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, 0);
}

HRESULT Cm2vFile3::get_availableDataFormat(LONG, IUnknown** pVal) {
    ObjectLock lock(objectLock_);
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::get_VideoFrameTrasformFilter(IUnknown** pVal) {
    ObjectLock lock(objectLock_);
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::get_ExtraData(IUnknown** pVal) {
    ObjectLock lock(objectLock_);
    return WriteNull(pVal);
}

HRESULT Cm2vFile3::put_ExtraData(IUnknown*) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

// put_ExtraDataEnabled stores nothing, so a host that writes true still reads false.
HRESULT Cm2vFile3::get_ExtraDataEnabled(VARIANT_BOOL* pVal) {
    ObjectLock lock(objectLock_);
    return Write(pVal, VARIANT_FALSE);
}

HRESULT Cm2vFile3::put_ExtraDataEnabled(VARIANT_BOOL) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

}  // namespace QETReader
