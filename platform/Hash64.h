// A 64-bit hash of a byte sequence, fed in pieces.  Its values are stored in
// settings documents and shared records, so the function never changes: the
// bytes are taken as little-endian 64-bit words (the last one zero-padded),
// each word is mixed into the state, and the length goes into the finish.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QETPlatform {

class Hash64 {
public:
    void Bytes(const void* data, std::size_t n) noexcept;
    void Word(std::uint64_t word) noexcept;
    // The hash of everything fed so far; feeding may go on afterwards.
    std::uint64_t Value() const noexcept;

private:
    void Mix(std::uint64_t word) noexcept;

    std::uint64_t state_ = 0x6A09E667F3BCC908ull;
    std::uint64_t length_ = 0;   // bytes fed
    std::uint64_t partial_ = 0;  // bytes of a word not yet whole
    unsigned partialBytes_ = 0;
};

}  // namespace QETPlatform
