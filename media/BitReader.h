// Reads big-endian bit fields from a header; reads past the end give zeros and
// set Overrun().
#pragma once

#include <cstddef>
#include <cstdint>

namespace QETMedia {

// Moves one bit cursor over bytes it does not own, so the caller must keep them alive; once
// Overrun() is set, it stays set.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t Read(unsigned bits) {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < bits; ++i) {
            // Bits come from the top of each byte: pos_ 10 gives byte 1 and a shift of 5.
            std::size_t byte = pos_ >> 3;
            unsigned bit = 0;
            if (byte < size_) {
                bit = (data_[byte] >> (7 - (pos_ & 7))) & 1u;
            } else {
                overrun_ = true;
            }
            v = (v << 1) | bit;
            ++pos_;
        }
        return v;
    }
    void Skip(std::size_t bits) {
        pos_ += bits;
        // Landing exactly on the end is allowed: with 2 bytes, pos_ 16 gives 23 / 8 = 2, while 17
        // gives 3.
        if ((pos_ + 7) / 8 > size_) overrun_ = true;
    }
    bool Overrun() const { return overrun_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool overrun_ = false;
};

}  // namespace QETMedia
