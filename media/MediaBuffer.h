// A block of stream bytes with a valid length: what the file reader fills and
// the stream parser takes.
#pragma once

#include "media/MediaSample.h"
#include "media/PaddedBytes.h"

namespace QETMedia {

class MediaBuffer final : public MediaSample<> {
public:
    // A new allocation replaces the old bytes; the valid length becomes 0.
    HRESULT STDMETHODCALLTYPE Allocate(LONG size) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppData) override;
    HRESULT STDMETHODCALLTYPE GetValidLength(LONG* pLength) override;
    // 0 .. the allocated size.
    HRESULT STDMETHODCALLTYPE SetValidLength(LONG length) override;

private:
    PaddedBytes bytes_;
    LONG valid_ = 0;
};

}  // namespace QETMedia
