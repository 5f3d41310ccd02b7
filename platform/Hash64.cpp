/*
 * Hashes a byte stream so that the result does not depend on how the stream was cut into calls.
 * Bytes left over from one call wait in partial_ until later ones complete the word, and only
 * whole words reach the state before Value().
 */
#include "platform/Hash64.h"

#include <bit>

namespace QETPlatform {

namespace {

constexpr std::uint64_t kWordFactor1 = 0x87C37B91114253D5ull;
constexpr std::uint64_t kWordFactor2 = 0x4CF5AD432745937Full;

std::uint64_t Finish(std::uint64_t h) noexcept {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

void Hash64::Mix(std::uint64_t word) noexcept {
    word *= kWordFactor1;
    word = std::rotl(word, 31);
    word *= kWordFactor2;
    state_ ^= word;
    state_ = std::rotl(state_, 27) * 5 + 0x52DCE729;
}

void Hash64::Bytes(const void* data, std::size_t n) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    length_ += n;
    // Completes the word an earlier call left open. Afterwards either the input is used up or
    // partialBytes_ is 0, so the loops below start on a word boundary.
    for (; n > 0 && partialBytes_ > 0; --n) {
        partial_ |= std::uint64_t(*p++) << (8 * partialBytes_);
        if (++partialBytes_ == 8) {
            Mix(partial_);
            partial_ = 0;
            partialBytes_ = 0;
        }
    }
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) word = (word << 8) | p[i];
        Mix(word);
    }
    for (; n > 0; --n) partial_ |= std::uint64_t(*p++) << (8 * partialBytes_++);
}

void Hash64::Word(std::uint64_t word) noexcept {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    Bytes(bytes, sizeof bytes);
}

std::uint64_t Hash64::Value() const noexcept {
    // Padding and finishing work on a copy, so feeding can go on. The length separates inputs that
    // pad to the same word, such as one zero byte and two.
    Hash64 last = *this;
    if (last.partialBytes_ > 0) last.Mix(last.partial_);
    return Finish(last.state_ ^ last.length_);
}

}  // namespace QETPlatform
