/*
 * Holds one coded picture's bytes beside a cached reading of its headers, and gives decoders both.
 * The cache lives only while the bytes and their length stay as the parser left them: each call
 * that may change either drops it. CodedPictureOf then falls back to parsing the bytes again.
 */
#include "media/CompressedVideoFrame.h"

#include <utility>

namespace QETMedia {

CompressedVideoFrame::CompressedVideoFrame(PaddedBytes bytes, std::size_t size, LONG pictureType,
                                           LONG temporalReference, double duration, double timeStamp)
    : bytes_(std::move(bytes)), size_(size), pictureType_(pictureType), temporalReference_(temporalReference) {
    duration_ = duration;
    timeStamp_ = timeStamp;
}

HRESULT CompressedVideoFrame::Allocate(LONG size) {
    if (size < 0) return E_INVALIDARG;
    // Cleared before allocating, so a failure leaves no valid length or stale headers. After
    // success the length is still 0 until SetValidLength is called.
    size_ = 0;
    codedPicture_.reset();
    if (!bytes_.Allocate(static_cast<std::size_t>(size))) return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CompressedVideoFrame::GetBuffer(BYTE** ppData) {
    if (!ppData) return E_POINTER;
    *ppData = bytes_.Data();
    // The caller can write through the pointer at any time after this, so the cached headers can
    // no longer be relied on.
    codedPicture_.reset();
    return S_OK;
}

HRESULT CompressedVideoFrame::GetValidLength(LONG* pLength) {
    if (!pLength) return E_POINTER;
    *pLength = static_cast<LONG>(size_);
    return S_OK;
}

HRESULT CompressedVideoFrame::SetValidLength(LONG length) {
    // The capacity bounds the length, not the previous valid length, so a frame may grow again
    // within its buffer.
    if (length < 0 || static_cast<std::size_t>(length) > bytes_.Capacity()) return E_INVALIDARG;
    size_ = static_cast<std::size_t>(length);
    codedPicture_.reset();
    return S_OK;
}

HRESULT CompressedVideoFrame::GetStampIndicator(LONG* pIndicator) {
    if (!pIndicator) return E_POINTER;
    *pIndicator = 1;
    return S_OK;
}

HRESULT CompressedVideoFrame::GetData(const BYTE** ppData, LONG* pLength) {
    if (!ppData || !pLength) return E_POINTER;
    *ppData = bytes_.Data();
    *pLength = static_cast<LONG>(size_);
    return S_OK;
}

HRESULT CompressedVideoFrame::GetPictureType(LONG* pType) {
    if (!pType) return E_POINTER;
    *pType = pictureType_;
    return S_OK;
}

HRESULT CompressedVideoFrame::GetTemporalReference(LONG* pTemporalReference) {
    if (!pTemporalReference) return E_POINTER;
    *pTemporalReference = temporalReference_;
    return S_OK;
}

HRESULT CodedBytesOf(IUnknown* pFrame, ComPtr<ICompressedVideoFrame>* frame, const BYTE** data, LONG* length) {
    if (!pFrame) return E_POINTER;
    if (FAILED(pFrame->QueryInterface(IID_ICompressedVideoFrame, frame->put_void())) || !*frame) return E_NOINTERFACE;
    *data = nullptr;
    *length = 0;
    // A frame with no bytes fails here, yet *frame already holds its reference. On success, keep
    // that reference for as long as data is used.
    if (FAILED((*frame)->GetData(data, length)) || *length <= 0 || !*data) return E_INVALIDARG;
    return S_OK;
}

CodedPictureInfo CodedPictureOf(ICompressedVideoFrame* frame, const BYTE* data, LONG length) {
    // The cache describes the frame's own buffer, so it serves only when data points to that
    // buffer's start. Other implementations fail the cast and are parsed.
    if (const auto* own = dynamic_cast<const CompressedVideoFrame*>(frame);
        own && own->CodedPicture() && own->Bytes().Data() == data)
        return *own->CodedPicture();
    return data && length > 0 ? ParseCodedPicture(data, static_cast<std::size_t>(length)) : CodedPictureInfo();
}

}  // namespace QETMedia
