// A reading position over a file pushed in pieces: the bytes of an element
// cut by the end of a piece are held until the next piece completes them,
// and only those are copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QETDemux {

class CPieceCursor {
public:
    // Forgets everything held.
    void Clear() noexcept;
    // The next piece, following the bytes held.
    void Attach(const std::uint8_t* data, std::size_t length) noexcept;

    // k contiguous bytes from the position, or null when fewer are left; then
    // all that is left is held for the next piece.
    const std::uint8_t* Need(std::size_t k);
    // Moves the position k bytes on (k no more than the last Need gave).
    void Consume(std::size_t k) noexcept;
    // Moves the position up to k bytes on without reading them; returns how many.
    std::size_t Skip(std::size_t k) noexcept;

    std::size_t Available() const noexcept { return held_.size() + left_; }
    // Bytes readable in place from the position: the held bytes when there
    // are any, else the rest of the piece.
    const std::uint8_t* Contiguous(std::size_t* n) const noexcept;

private:
    std::vector<std::uint8_t> held_;
    const std::uint8_t* data_ = nullptr;  // the rest of the piece
    std::size_t left_ = 0;
    // Bytes at the end of held_ copied from the current piece: once the
    // position passes the bytes before them, they are read in place again.
    std::size_t borrowed_ = 0;
};

}  // namespace QETDemux
