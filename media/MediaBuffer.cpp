/*
 * Keeps a padded block and the count of its valid bytes; before a successful Allocate the capacity
 * is 0, so SetValidLength accepts only 0.
 */
#include "media/MediaBuffer.h"

namespace QETMedia {

HRESULT MediaBuffer::Allocate(LONG size) {
    if (size < 0) return E_INVALIDARG;
    // Reset even if the allocation fails, because the old bytes are dropped either way.
    valid_ = 0;
    return bytes_.Allocate(static_cast<std::size_t>(size)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT MediaBuffer::GetBuffer(BYTE** ppData) {
    if (!ppData) return E_POINTER;
    *ppData = bytes_.Data();
    return S_OK;
}

HRESULT MediaBuffer::GetValidLength(LONG* pLength) {
    if (!pLength) return E_POINTER;
    *pLength = valid_;
    return S_OK;
}

HRESULT MediaBuffer::SetValidLength(LONG length) {
    if (length < 0 || static_cast<std::size_t>(length) > bytes_.Capacity()) return E_INVALIDARG;
    valid_ = length;
    return S_OK;
}

}  // namespace QETMedia
