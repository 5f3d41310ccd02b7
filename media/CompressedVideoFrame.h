// One coded picture as the stream parser cuts it: the sequence header, its
// extensions and the group header that precede the picture (when there are
// any), the picture and its slices; with what those headers say, read once
// by the parser for the pump and the decoders.
#pragma once

#include <cstdint>
#include <optional>

#include "media/CodedPictureInfo.h"
#include "media/MediaSample.h"
#include "media/PaddedBytes.h"

namespace QETMedia {

class CompressedVideoFrame final : public MediaSample<ICompressedVideoFrame> {
public:
    CompressedVideoFrame() = default;
    CompressedVideoFrame(PaddedBytes bytes, std::size_t size, LONG pictureType, LONG temporalReference, double duration,
                         double timeStamp);

    // IMediaData: the frame's bytes.  Allocate replaces them with zeros.
    // Allocate, GetBuffer (the bytes writable) and SetValidLength drop the
    // parser's reading of the headers.
    HRESULT STDMETHODCALLTYPE Allocate(LONG size) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppData) override;
    HRESULT STDMETHODCALLTYPE GetValidLength(LONG* pLength) override;
    HRESULT STDMETHODCALLTYPE SetValidLength(LONG length) override;

    // 1: the reader stamps the frame with its own time at delivery.
    HRESULT STDMETHODCALLTYPE GetStampIndicator(LONG* pIndicator) override;
    HRESULT STDMETHODCALLTYPE GetData(const BYTE** ppData, LONG* pLength) override;
    HRESULT STDMETHODCALLTYPE GetPictureType(LONG* pType) override;
    HRESULT STDMETHODCALLTYPE GetTemporalReference(LONG* pTemporalReference) override;

    // The bytes without a copy, for the decoder.
    const PaddedBytes& Bytes() const { return bytes_; }
    std::size_t Size() const { return size_; }

    // Where the picture start code lies in the stream the parser was given
    // since its last restart, in bytes.
    std::uint64_t PicturePosition() const { return picturePosition_; }
    void SetPicturePosition(std::uint64_t position) { picturePosition_ = position; }

    // What the frame's headers say (ParseCodedPicture of its bytes), as the
    // parser found it; nothing once the bytes may have been written to.
    const std::optional<CodedPictureInfo>& CodedPicture() const { return codedPicture_; }
    void SetCodedPicture(const CodedPictureInfo& info) { codedPicture_ = info; }

private:
    PaddedBytes bytes_;
    std::size_t size_ = 0;
    LONG pictureType_ = 0;
    LONG temporalReference_ = 0;
    std::uint64_t picturePosition_ = 0;
    std::optional<CodedPictureInfo> codedPicture_;
};

// What a decoder's PutFrame takes: the frame as an ICompressedVideoFrame and
// its bytes.  E_POINTER, E_NOINTERFACE, or E_INVALIDARG for a frame without
// bytes.
HRESULT CodedBytesOf(IUnknown* pFrame, ComPtr<ICompressedVideoFrame>* frame, const BYTE** data, LONG* length);

// What a compressed frame's headers say: as the stream parser handed it on
// with its own frames, read from the bytes of any other.
CodedPictureInfo CodedPictureOf(ICompressedVideoFrame* frame, const BYTE* data, LONG length);

}  // namespace QETMedia
