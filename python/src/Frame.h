// One decoded picture handed to Python: its time on the reader's timeline,
// its duration, its coding type, and its planes as numpy arrays.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "QETm2vFile3.h"

namespace qetpy {

class Frame {
public:
    // Empty when video is not a decoded picture with three readable planes.
    // number: the picture's number in sequential reading, -1 when unknown.
    static std::optional<Frame> FromVideo(IUnknown* video, long long number = -1);

    double TimeMs() const { return time_; }
    double DurationMs() const { return duration_; }
    long long Number() const { return number_; }
    bool Key() const { return type_ == QET_PICTURE_I; }
    std::string PictureType() const;
    int Width() const { return planes_[0].width; }
    int Height() const { return planes_[0].height; }
    bool Interlaced() const { return interlaced_; }
    bool TopFieldFirst() const { return topFieldFirst_; }
    std::string Chroma() const;

    // (Y, U, V) as uint8 arrays (rows, columns): read-only views of the
    // decoded picture that keep owner (the Python Frame) alive, or fresh
    // C-contiguous copies.
    pybind11::tuple Planes(pybind11::handle owner, bool copy) const;
    // (height, width, 3) uint8 RGB through libswscale: limited-range BT.601
    // (BT.709 above 576 lines) to full range; scaled when a size is given.
    pybind11::array_t<std::uint8_t> ToRgb(std::optional<int> width, std::optional<int> height) const;
    // The same into dst (height rows of width * 3 bytes), without the GIL:
    // false when the chroma layout is unknown or libswscale refuses.
    bool RgbInto(std::uint8_t* dst, int width, int height) const;
    std::string Repr() const;

private:
    struct Plane {
        const BYTE* data = nullptr;
        int stride = 0;
        int width = 0;
        int height = 0;
    };

    ComPtr<IUncompressedVideoFrame> frame_;  // owns the planes' bytes
    Plane planes_[3];
    double time_ = 0.0;
    double duration_ = 0.0;
    LONG type_ = 0;
    long long number_ = -1;
    bool interlaced_ = false;
    bool topFieldFirst_ = false;
};

}  // namespace qetpy
