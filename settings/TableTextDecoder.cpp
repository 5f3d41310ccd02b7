/*
 * Decodes Base64 text that comes in arbitrary pieces and hashes each 8-byte element as it
 * completes. Feed gathers sextets into groups of four and PutByte gathers their bytes into
 * elements; both leftovers live in members, so a piece may end anywhere. Finish flushes a last
 * short group and hands the elements over, after which Feed ignores further text.
 */
#include "settings/TableTextDecoder.h"

#include <cstring>

namespace NM2VSettings {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct SextetTable {
    std::int8_t v[256];
    constexpr SextetTable() : v() {
        for (auto& x : v) x = -1;
        for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
};
constexpr SextetTable kSextets;

}  // namespace

template <class T>
void TableTextDecoder<T>::PutByte(std::uint8_t byte) noexcept {
    element_[elementBytes_++] = byte;
    if (elementBytes_ < 8) return;
    elementBytes_ = 0;
    if (failed_) return;
    // Tested only when a further element is complete, so exactly maxElements_ elements plus a few
    // stray bytes still pass.
    if (count_ >= maxElements_) {
        failed_ = overLimit_ = true;
        return;
    }
    // Elements are little-endian in the text.
    std::uint64_t bits = 0;
    // The last byte is the most significant, so the loop runs backwards.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | element_[i];
    ++count_;
    // Counted and hashed before keep_ is asked, so Digest works for a decoder that keeps nothing.
    hash_.Word(bits);
    if (!keep_) return;
    T value;
    std::memcpy(&value, &bits, 8);
    if (elements_.Append(value) != QETPlatform::ErrorCode::None) failed_ = true;
}

template <class T>
bool TableTextDecoder<T>::Feed(std::string_view piece) noexcept {
    if (ended_ || failed_) return !failed_;
    for (const char c : piece) {
        if (atGroupStart_ && c == '\0') {
            ended_ = true;
            return true;
        }
        // Skipped characters clear this too: a NUL ends the text only at its very beginning or
        // directly after a full group.
        atGroupStart_ = false;
        const int v = kSextets.v[static_cast<unsigned char>(c)];
        if (v < 0) continue;  // line breaks, padding, anything else
        value_ = (value_ << 6) | static_cast<std::uint32_t>(v);
        if (++collected_ == 4) {
            // Four sextets make 24 bits: "AQID" gives the bytes 1, 2, 3.
            PutByte(static_cast<std::uint8_t>(value_ >> 16));
            PutByte(static_cast<std::uint8_t>(value_ >> 8));
            PutByte(static_cast<std::uint8_t>(value_));
            value_ = 0;
            collected_ = 0;
            atGroupStart_ = true;
            if (failed_) return false;
        }
    }
    return true;
}

template <class T>
bool TableTextDecoder<T>::Finish(QETIndex::IndexTable<T>& table) noexcept {
    // A group cut short by the end of the text gives its whole bytes.
    if (collected_ > 0) {
        const int bits = collected_ * 6;
        // Moves the bits to the top of a 24-bit group: two sextets then give one byte, three give
        // two, and a single one gives none.
        const std::uint32_t value = value_ << (24 - bits);
        for (int i = 0; i < bits / 8; ++i) PutByte(static_cast<std::uint8_t>(value >> (16 - 8 * i)));
        collected_ = 0;
    }
    ended_ = true;
    if (failed_ || count_ == 0) return false;
    if (!keep_) return true;
    if (table.Empty()) {
        table = std::move(elements_);
        return true;
    }
    return table.AppendRange(elements_.Data(), elements_.Length()) == QETPlatform::ErrorCode::None;
}

// The member templates are defined in this file, so each element type in use has to be
// instantiated here.
template class TableTextDecoder<std::int64_t>;
template class TableTextDecoder<double>;

}  // namespace NM2VSettings
