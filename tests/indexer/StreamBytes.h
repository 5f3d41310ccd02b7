// Small hand-built elementary streams for the scanner tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qet_indexer_test {

using Bytes = std::vector<std::uint8_t>;

enum PictureType : unsigned { kI = 1, kP = 2, kB = 3, kD = 4 };

// Appends headers the way an encoder lays them out; each returns the offset of
// the start code it wrote.
class StreamBytes {
public:
    // 720x576, the given aspect_ratio_information and frame_rate_code, then bit rate bytes.
    std::size_t SequenceHeader(unsigned frameRateCode, unsigned aspect = 2) {
        return Put({0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40,
                    std::uint8_t(((aspect & 0x0F) << 4) | (frameRateCode & 0x0F)), 0x17, 0x70, 0x24, 0x00});
    }
    std::size_t GroupHeader(bool closed = false, bool brokenLink = false) {
        return Put({0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00,
                    std::uint8_t((closed ? 0x40 : 0x00) | (brokenLink ? 0x20 : 0x00))});
    }
    // Picture coding extension with the given picture_structure (1 top field,
    // 2 bottom field, 3 frame), top_field_first set.
    std::size_t PictureCoding(unsigned structure) {
        return Put({0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, std::uint8_t(0xF0 | (structure & 3)), 0x80});
    }
    // ... with repeat_first_field and progressive_frame as given, and
    // top_field_first with repeat_first_field.
    std::size_t PictureCoding(unsigned structure, bool repeatFirstField, bool progressiveFrame) {
        return Put({0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, std::uint8_t(0xF0 | (structure & 3)),
                    std::uint8_t(repeatFirstField ? 0x82 : 0x00), std::uint8_t(progressiveFrame ? 0x80 : 0x00)});
    }
    std::size_t SequenceEnd() { return Put({0x00, 0x00, 0x01, 0xB7}); }
    // 10-bit temporal reference and 3-bit coding type, as a picture header codes them.
    std::size_t Picture(unsigned temporalReference, unsigned type) {
        return Put({0x00, 0x00, 0x01, 0x00, std::uint8_t(temporalReference >> 2),
                    std::uint8_t(((temporalReference & 3) << 6) | ((type & 7) << 3)), 0xFF, 0xF8});
    }
    // A slice start code and some coded bytes with no 00 00 01 in them.
    std::size_t Slice(std::size_t payload = 20) {
        std::size_t at = Put({0x00, 0x00, 0x01, 0x01});
        for (std::size_t i = 0; i < payload; ++i) bytes_.push_back(std::uint8_t(0x11 + (i * 37) % 200));
        return at;
    }
    std::size_t Raw(std::initializer_list<std::uint8_t> b) { return Put(b); }
    // One entry's worth: sequence header, group header, I picture, slice.
    std::size_t Entry(unsigned frameRateCode, unsigned temporalReference) {
        std::size_t at = SequenceHeader(frameRateCode);
        GroupHeader();
        Picture(temporalReference, kI);
        Slice();
        return at;
    }

    const Bytes& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::size_t Put(std::initializer_list<std::uint8_t> b) {
        std::size_t at = bytes_.size();
        for (std::uint8_t x : b) bytes_.push_back(x);
        return at;
    }
    Bytes bytes_;
};

}  // namespace qet_indexer_test
