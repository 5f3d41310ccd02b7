/*
 * Owns one reference to a libav buffer of capacity_ usable bytes followed by zeroed padding, which
 * libavcodec needs because its readers may run past the end of the data. Copies share the buffer
 * through its reference count, and moves leave the source empty.
 */
#include "media/PaddedBytes.h"

#include <cstring>
#include <limits>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace QETMedia {

PaddedBytes::~PaddedBytes() { Reset(); }

// If no new reference can be had, the copy is empty with capacity 0.
PaddedBytes::PaddedBytes(const PaddedBytes& o) : ref_(o.NewRef()), capacity_(ref_ ? o.capacity_ : 0) {}

PaddedBytes& PaddedBytes::operator=(const PaddedBytes& o) {
    if (this != &o) {
        PaddedBytes copy(o);
        *this = std::move(copy);
    }
    return *this;
}

PaddedBytes::PaddedBytes(PaddedBytes&& o) noexcept
    : ref_(std::exchange(o.ref_, nullptr)), capacity_(std::exchange(o.capacity_, 0)) {}

PaddedBytes& PaddedBytes::operator=(PaddedBytes&& o) noexcept {
    if (this != &o) {
        Reset();
        ref_ = std::exchange(o.ref_, nullptr);
        capacity_ = std::exchange(o.capacity_, 0);
    }
    return *this;
}

void PaddedBytes::Reset() {
    // Also sets ref_ to null, so a repeated Reset does nothing.
    av_buffer_unref(&ref_);
    capacity_ = 0;
}

bool PaddedBytes::Allocate(std::size_t size) {
    Reset();
    // Without this check the sum could wrap round to a tiny allocation.
    if (size > std::numeric_limits<std::size_t>::max() - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    ref_ = av_buffer_allocz(size + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!ref_) return false;
    capacity_ = size;
    return true;
}

bool PaddedBytes::Assign(const std::uint8_t* data, std::size_t n) {
    // The old buffer goes first, so data must not point into it unless another reference keeps it
    // alive.
    Reset();
    if (n > std::numeric_limits<std::size_t>::max() - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    // Only the padding needs zeroing: the rest is overwritten at once.
    ref_ = av_buffer_alloc(n + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!ref_) return false;
    if (n) std::memcpy(ref_->data, data, n);
    std::memset(ref_->data + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    capacity_ = n;
    return true;
}

// The caller owns the returned reference and must release it; null means empty or out of memory.
AVBufferRef* PaddedBytes::NewRef() const { return ref_ ? av_buffer_ref(ref_) : nullptr; }

}  // namespace QETMedia
