// One decoded picture handed to Python: its time on the reader's timeline,
// its duration, its coding type, and its planes as numpy arrays.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "QETm2vFile3.h"
#include "hostkit/PictureConvert.h"

namespace qetpy {

class Frame {
public:
    // Empty when video is not a decoded picture with three readable planes.
    // number: the picture's number in sequential reading, -1 when unknown.
    static std::optional<Frame> FromVideo(IUnknown* video, long long number = -1);

    double TimeMs() const { return time_; }
    double DurationMs() const { return duration_; }
    long long Number() const { return number_; }
    // The container's 90 kHz time stamp of the picture; none when the PES
    // that carried it had none, or for a bare stream.
    const std::optional<long long>& Pts() const { return pts_; }
    void SetPts(long long pts) { pts_ = pts; }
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
    // The picture in a pixel layout ("rgb24", "gray", "yuv420p"... or none:
    // its own planar YUV), scaled when a size is given, as a new array of the
    // shape numpy users know from PyAV: (h, w, 3) packed RGB, (h, w) grey,
    // the planes stacked as rows of w for planar YUV ((h * 3 / 2, w) for 4:2:0).
    pybind11::array_t<std::uint8_t> ToNdarray(std::optional<std::string> format, std::optional<int> width,
                                              std::optional<int> height) const;
    // The same into out, a C-contiguous uint8 array of exactly that shape
    // (a row of a batch, say).
    void ConvertInto(pybind11::array out, const std::string& format, int width, int height) const;
    // The same into dst, bytes of the layout's size; needs no GIL.  False
    // when the chroma layout is unknown or the conversion is refused.
    bool ConvertRaw(std::uint8_t* dst, QETHostKit::PixelLayout layout, int width, int height) const;
    std::string Repr() const;

    // The shape ToNdarray gives for format at width x height; raises
    // ValueError for an unknown format or a size it cannot hold.
    static std::vector<pybind11::ssize_t> Shape(const std::string& format, int width, int height);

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
    std::optional<long long> pts_;
    bool interlaced_ = false;
    bool topFieldFirst_ = false;
};

}  // namespace qetpy
