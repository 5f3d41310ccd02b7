// A reference-counted byte block followed by the zeroed padding that
// libavcodec reads past the end of its input.  Copies share the block, so a
// compressed frame's bytes reach the decoder without being copied again.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/buffer.h>
}

namespace QETMedia {

class PaddedBytes {
public:
    PaddedBytes() = default;
    ~PaddedBytes();
    PaddedBytes(const PaddedBytes& o);
    PaddedBytes& operator=(const PaddedBytes& o);
    PaddedBytes(PaddedBytes&& o) noexcept;
    PaddedBytes& operator=(PaddedBytes&& o) noexcept;

    // A fresh zeroed block of size bytes (plus padding); false when out of memory.
    bool Allocate(std::size_t size);
    // A fresh block holding a copy of n bytes.
    bool Assign(const std::uint8_t* data, std::size_t n);

    std::uint8_t* Data() const { return ref_ ? ref_->data : nullptr; }
    std::size_t Capacity() const { return capacity_; }
    // A new reference to the block for an AVPacket, or null.
    AVBufferRef* NewRef() const;

private:
    void Reset();
    AVBufferRef* ref_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace QETMedia
