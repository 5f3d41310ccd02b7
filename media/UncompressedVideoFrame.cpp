/*
 * Shows one decoded AVFrame in two shapes: the planes where libavcodec put them, and a single
 * packed buffer without row padding. PlaneSize decides for both which planes exist and how large
 * they are. GetPlane pairs its answer with the frame's own pointers and strides, while PackedSize
 * adds the planes up and GetBuffer copies by the same sizes into packed_, which then serves later
 * calls. Picture type, damage and time data are handed in by the constructor's caller, not read
 * from the frame.
 */
#include "media/UncompressedVideoFrame.h"

#include <new>
#include <utility>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace QETMedia {

UncompressedVideoFrame::UncompressedVideoFrame(AVFramePtr frame, LONG pictureType, double duration, double timeStamp,
                                               SHORT marker, LONG damage)
    : frame_(std::move(frame)), pictureType_(pictureType), damage_(damage) {
    duration_ = duration;
    timeStamp_ = timeStamp;
    marker_ = marker;
}

// The chroma shifts round up, so an odd size keeps its last column and row: a 4:2:0 picture 721
// wide has chroma rows of 361. Formats with fewer than three components are refused altogether,
// even for plane 0. The outputs are written only on success.
bool UncompressedVideoFrame::PlaneSize(int plane, int* width, int* height) const {
    if (!frame_ || plane < 0 || plane > 2 || !frame_->data[plane]) return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame_->format));
    if (!desc || desc->nb_components < 3) return false;
    *width = frame_->width;
    *height = frame_->height;
    if (plane > 0) {
        *width = AV_CEIL_RSHIFT(frame_->width, desc->log2_chroma_w);
        *height = AV_CEIL_RSHIFT(frame_->height, desc->log2_chroma_h);
    }
    return true;
}

std::size_t UncompressedVideoFrame::PackedSize() const {
    std::size_t total = 0;
    for (int plane = 0; plane < 3; ++plane) {
        int w = 0, h = 0;
        // One missing plane makes the whole size 0, which GetBuffer turns into E_FAIL. A 720x576
        // picture in 4:2:0 gives 414720 + 2 * 103680 = 622080.
        if (!PlaneSize(plane, &w, &h)) return 0;
        total += static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    }
    return total;
}

HRESULT UncompressedVideoFrame::Allocate(LONG) { return E_NOTIMPL; }

HRESULT UncompressedVideoFrame::SetValidLength(LONG) { return E_NOTIMPL; }

HRESULT UncompressedVideoFrame::GetBuffer(BYTE** ppData) {
    if (!ppData) return E_POINTER;
    *ppData = nullptr;
    std::size_t size = PackedSize();
    if (size == 0) return E_FAIL;
    // True until the first copy succeeds; after that the sizes agree and callers get the same
    // pointer, which belongs to this object.
    if (packed_.size() != size) try {
            std::vector<BYTE> packed;
            packed.reserve(size);
            for (int plane = 0; plane < 3; ++plane) {
                int w = 0, h = 0;
                PlaneSize(plane, &w, &h);
                const BYTE* row = frame_->data[plane];
                // linesize may be larger than w because of padding, so the source steps by
                // linesize while only w bytes are taken.
                for (int y = 0; y < h; ++y, row += frame_->linesize[plane]) packed.insert(packed.end(), row, row + w);
            }
            // Moved in only when complete: if memory runs out midway, packed_ stays empty and the
            // next call tries again.
            packed_ = std::move(packed);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    *ppData = packed_.data();
    return S_OK;
}

HRESULT UncompressedVideoFrame::GetValidLength(LONG* pLength) {
    if (!pLength) return E_POINTER;
    *pLength = static_cast<LONG>(PackedSize());
    return S_OK;
}

HRESULT UncompressedVideoFrame::GetWidth(LONG* pWidth) {
    if (!pWidth) return E_POINTER;
    *pWidth = frame_ ? frame_->width : 0;
    return S_OK;
}

HRESULT UncompressedVideoFrame::GetHeight(LONG* pHeight) {
    if (!pHeight) return E_POINTER;
    *pHeight = frame_ ? frame_->height : 0;
    return S_OK;
}

HRESULT UncompressedVideoFrame::GetChromaFormat(LONG* pChroma) {
    if (!pChroma) return E_POINTER;
    *pChroma = 0;
    if (!frame_) return E_FAIL;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame_->format));
    if (!desc) return E_FAIL;
    // The shifts are base-2 logarithms: 1 and 1 halve chroma both ways (4:2:0). Other pairs, such
    // as 2 and 0 for 4:1:1, fail with the output at 0.
    if (desc->log2_chroma_w == 1 && desc->log2_chroma_h == 1) {
        *pChroma = QET_CHROMA_420;
    } else if (desc->log2_chroma_w == 1 && desc->log2_chroma_h == 0) {
        *pChroma = QET_CHROMA_422;
    } else if (desc->log2_chroma_w == 0 && desc->log2_chroma_h == 0) {
        *pChroma = QET_CHROMA_444;
    } else {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT UncompressedVideoFrame::GetPlane(LONG plane, const BYTE** ppData, LONG* pStride, LONG* pWidth, LONG* pHeight) {
    if (!ppData || !pStride || !pWidth || !pHeight) return E_POINTER;
    int w = 0, h = 0;
    if (!PlaneSize(static_cast<int>(plane), &w, &h)) {
        *ppData = nullptr;
        *pStride = *pWidth = *pHeight = 0;
        return E_INVALIDARG;
    }
    *ppData = frame_->data[plane];
    *pStride = frame_->linesize[plane];
    *pWidth = w;
    *pHeight = h;
    return S_OK;
}

HRESULT UncompressedVideoFrame::GetPictureType(LONG* pType) {
    if (!pType) return E_POINTER;
    *pType = pictureType_;
    return S_OK;
}

HRESULT UncompressedVideoFrame::GetInterlaced(VARIANT_BOOL* pInterlaced, VARIANT_BOOL* pTopFieldFirst) {
    if (!pInterlaced || !pTopFieldFirst) return E_POINTER;
    *pInterlaced = frame_ && frame_->interlaced_frame ? VARIANT_TRUE : VARIANT_FALSE;
    *pTopFieldFirst = frame_ && frame_->top_field_first ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT UncompressedVideoFrame::GetDecodeDamage(LONG* pFlags) {
    if (!pFlags) return E_POINTER;
    *pFlags = damage_;
    return S_OK;
}

}  // namespace QETMedia
