/*
 * Finds MPEG-1/2 headers by their start codes and overwrites single fields in them, or cuts the
 * stream short. The header edits take their positions from StartCodePositions, skip a header that
 * the end of the stream cuts off, and mask the bits that share a byte with the field. They keep
 * the length, so positions found beforehand stay right while the loop writes.
 */
#include "tests/support/StreamEdits.h"

namespace qet_test {

std::vector<std::size_t> StartCodePositions(const StreamBytes& b, unsigned char code) {
    std::vector<std::size_t> at;
    // Adding to i instead of subtracting from size() keeps streams under three bytes from wrapping
    // the unsigned bound.
    for (std::size_t i = 0; i + 3 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code) at.push_back(i);
    return at;
}

StreamBytes IntraCodedAsPredictive(StreamBytes b) {
    for (std::size_t at : StartCodePositions(b, 0x00)) {
        // picture_coding_type: bits 5..3 of the header's second byte.
        if (at + 5 < b.size() && ((b[at + 5] >> 3) & 7) == 1)
            b[at + 5] = static_cast<unsigned char>((b[at + 5] & ~0x38) | (2 << 3));
    }
    return b;
}

StreamBytes InterlacedFlagInProgressiveSequence(StreamBytes b) {
    for (std::size_t at : StartCodePositions(b, 0xB5)) {
        // A picture coding extension: progressive_frame is the top bit of its fifth byte.
        if (at + 8 < b.size() && (b[at + 4] >> 4) == 8) b[at + 8] &= 0x7F;
    }
    return b;
}

StreamBytes CutInsideLastIntraPicture(const StreamBytes& b) {
    const std::vector<std::size_t> sequences = StartCodePositions(b, 0xB3);
    const std::vector<std::size_t> pictures = StartCodePositions(b, 0x00);
    if (sequences.empty()) return b;
    std::size_t picture = b.size(), next = b.size();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i] < sequences.back()) continue;
        picture = pictures[i];
        if (i + 1 < pictures.size()) next = pictures[i + 1];
        break;
    }
    if (picture >= b.size()) return b;
    // With the picture at 1000 and the next at 1400, 1200 bytes remain; for the last picture, next
    // is the end of the stream.
    return StreamBytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(picture + (next - picture) / 2));
}

StreamBytes DeclaredPictureSize(StreamBytes b, unsigned width, unsigned height) {
    const unsigned w = width & 0xFFF, h = height & 0xFFF;
    for (std::size_t at : StartCodePositions(b, 0xB3)) {
        if (at + 6 >= b.size()) continue;
        // Two 12-bit sizes share three bytes: 720x576 is 0x2D0 and 0x240, written as 2D 02 40.
        b[at + 4] = static_cast<unsigned char>(w >> 4);
        b[at + 5] = static_cast<unsigned char>(((w & 0xF) << 4) | (h >> 8));
        b[at + 6] = static_cast<unsigned char>(h & 0xFF);
    }
    // The sequence extension's horizontal and vertical size extensions: two
    // high bits each, the first straddling its second and third bytes.
    const unsigned wx = (width >> 12) & 3, hx = (height >> 12) & 3;
    for (std::size_t at : StartCodePositions(b, 0xB5)) {
        if (at + 6 >= b.size() || (b[at + 4] >> 4) != 1) continue;
        b[at + 5] = static_cast<unsigned char>((b[at + 5] & 0xFE) | (wx >> 1));
        b[at + 6] = static_cast<unsigned char>((b[at + 6] & 0x1F) | ((wx & 1) << 7) | (hx << 5));
    }
    return b;
}

}  // namespace qet_test
