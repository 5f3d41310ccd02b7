/*
 * Gives contiguous bytes across the ends of pieces. While held_ is empty, reads go straight into
 * the attached piece, which is pointed to and not copied. Need moves a cut element into held_, and
 * Consume returns to the piece as soon as the position lies inside it again.
 */
#include "demux/PieceCursor.h"

#include <algorithm>

namespace QETDemux {

void CPieceCursor::Clear() noexcept {
    held_.clear();
    data_ = nullptr;
    left_ = 0;
    borrowed_ = 0;
}

void CPieceCursor::Attach(const std::uint8_t* data, std::size_t length) noexcept {
    data_ = data;
    left_ = length;
    // What is held now came from earlier pieces, so none of it can be read in this one.
    borrowed_ = 0;
}

const std::uint8_t* CPieceCursor::Need(std::size_t k) {
    if (held_.empty()) {
        if (left_ >= k) return data_;
        held_.assign(data_, data_ + left_);
        data_ += left_;
        left_ = 0;
        return nullptr;
    }
    if (held_.size() < k) {
        // Only the shortfall is copied: with 3 bytes held and k = 10, 7 are taken and borrowed_
        // becomes 7.
        const std::size_t take = std::min(k - held_.size(), left_);
        held_.insert(held_.end(), data_, data_ + take);
        data_ += take;
        left_ -= take;
        borrowed_ += take;
        if (held_.size() < k) return nullptr;
    }
    return held_.data();
}

void CPieceCursor::Consume(std::size_t k) noexcept {
    if (held_.empty()) {
        data_ += k;
        left_ -= k;
        return;
    }
    // Continuing that example, Consume(5) leaves 5 bytes, all within the 7 borrowed, so data_
    // steps back 5 and held_ is emptied.
    const std::size_t rest = held_.size() - k;
    if (rest <= borrowed_) {
        // What is left of the held bytes lies in the piece too: read it there.
        data_ -= rest;
        left_ += rest;
        held_.clear();
        borrowed_ = 0;
        return;
    }
    // Some of the remaining bytes exist only here, so they stay held.
    held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(k));
}

std::size_t CPieceCursor::Skip(std::size_t k) noexcept {
    std::size_t done = 0;
    if (!held_.empty()) {
        done = std::min(k, held_.size());
        Consume(done);
        if (done == k) return done;
    }
    // Here nothing is held.
    const std::size_t more = std::min(k - done, left_);
    data_ += more;
    left_ -= more;
    return done + more;
}

const std::uint8_t* CPieceCursor::Contiguous(std::size_t* n) const noexcept {
    if (!held_.empty()) {
        *n = held_.size();
        return held_.data();
    }
    *n = left_;
    return data_;
}

}  // namespace QETDemux
