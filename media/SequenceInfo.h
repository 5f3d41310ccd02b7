// The fields of a sequence header and of its MPEG-2 sequence and sequence
// display extensions that describe the stream's format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QETMedia {

struct SequenceInfo {
    bool mpeg2 = false;  // a sequence extension was read
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t aspectCode = 0;
    std::uint32_t frameRateCode = 0;
    std::uint32_t frameRateExtN = 0;
    std::uint32_t frameRateExtD = 0;
    std::uint32_t bitRateValue = 0;  // units of 400 bit/s, extension bits included
    std::uint32_t profileLevel = 0;
    bool progressiveSequence = true;  // MPEG-1 is always progressive
    std::uint32_t chromaFormat = 1;   // 1 = 4:2:0, 2 = 4:2:2, 3 = 4:4:4
    bool lowDelay = false;
    std::uint32_t displayWidth = 0;  // 0 without a sequence display extension
    std::uint32_t displayHeight = 0;

    // Each takes the bytes from the first 00 of the start code on and returns
    // false when they are too short or not that header.
    bool ParseSequenceHeader(const std::uint8_t* p, std::size_t n);
    bool ParseSequenceExtension(const std::uint8_t* p, std::size_t n);
    bool ParseSequenceDisplayExtension(const std::uint8_t* p, std::size_t n);

    // The sequence's own frame rate (the extension's factors applied); 25/1
    // for an invalid frame_rate_code.
    void FrameRate(std::int32_t* num, std::int32_t* den) const;
    // Display aspect ratio, reduced; 0/0 when the header gives no usable ratio.
    void DisplayAspect(std::int32_t* num, std::int32_t* den) const;
    // Bits per second; 0 for MPEG-1's "variable" value 0x3FFFF.
    std::int32_t BitsPerSecond() const;
};

}  // namespace QETMedia
