/*
 * Wraps a decoded picture and hands its planes to Python as views, copies or converted pixels.
 * FromVideo checks the three planes once and stores their pointers, strides and sizes; the other
 * methods rely on those checks and on frame_ holding the bytes. ToNdarray allocates an array by
 * Shape and fills it through ConvertInto, which checks the array and calls ConvertRaw. Copying and
 * converting run with the GIL released, after the numpy array has been made with it held.
 */
#include "Frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "hostkit/PictureCoding.h"

namespace py = pybind11;

namespace qetpy {

namespace {

// Copies row by row because rows lie stride bytes apart in the source but width bytes apart in the
// result: with a width of 720 and a stride of 736, row 2 goes from byte 1472 to byte 1440.
py::array_t<std::uint8_t> CopyPlane(const BYTE* data, int stride, int width, int height) {
    py::array_t<std::uint8_t> out({height, width});
    std::uint8_t* dst = out.mutable_data();
    {
        py::gil_scoped_release unlocked;
        for (int row = 0; row < height; ++row)
            std::memcpy(dst + static_cast<std::size_t>(row) * width, data + static_cast<std::size_t>(row) * stride,
                        static_cast<std::size_t>(width));
    }
    return out;
}

}  // namespace

std::optional<Frame> Frame::FromVideo(IUnknown* video, long long number) {
    Frame f;
    f.number_ = number;
    if (!video || FAILED(video->QueryInterface(IID_IUncompressedVideoFrame, f.frame_.put_void())) || !f.frame_)
        return std::nullopt;
    for (LONG i = 0; i < 3; ++i) {
        const BYTE* data = nullptr;
        LONG stride = 0, width = 0, height = 0;
        // A stride below the width would make rows overlap; as the width is positive, the test
        // also turns away zero and negative strides. One bad plane rejects the whole picture, so a
        // Frame that exists has three usable planes.
        if (FAILED(f.frame_->GetPlane(i, &data, &stride, &width, &height)) || !data || width <= 0 || height <= 0 ||
            stride < width)
            return std::nullopt;
        f.planes_[i] = {data, static_cast<int>(stride), static_cast<int>(width), static_cast<int>(height)};
    }
    f.frame_->GetTimeStamp(&f.time_);
    f.frame_->GetDuration(&f.duration_);
    f.frame_->GetPictureType(&f.type_);
    VARIANT_BOOL interlaced = VARIANT_FALSE, tff = VARIANT_FALSE;
    // When the call fails, both flags keep their default of false.
    if (SUCCEEDED(f.frame_->GetInterlaced(&interlaced, &tff))) {
        f.interlaced_ = interlaced != VARIANT_FALSE;
        f.topFieldFirst_ = tff != VARIANT_FALSE;
    }
    return f;
}

std::string Frame::PictureType() const {
    const char* name = QETHostKit::PictureTypeName(type_);
    return name ? name : "?";
}

// Taken from the planes' sizes, so that it always matches the bytes.
std::string Frame::Chroma() const {
    const Plane& y = planes_[0];
    const Plane& u = planes_[1];
    if (u.width == y.width && u.height == y.height) return "4:4:4";
    // Halves are rounded up, so a luma width of 5 goes with a chroma width of 3.
    if (u.width == (y.width + 1) / 2 && u.height == y.height) return "4:2:2";
    if (u.width == (y.width + 1) / 2 && u.height == (y.height + 1) / 2) return "4:2:0";
    return "unknown";
}

py::tuple Frame::Planes(py::handle owner, bool copy) const {
    py::tuple out(3);
    for (int i = 0; i < 3; ++i) {
        const Plane& p = planes_[i];
        if (copy) {
            out[i] = CopyPlane(p.data, p.stride, p.width, p.height);
            continue;
        }
        // Passing owner as the base makes numpy refer to the decoder's bytes instead of copying
        // them, and holds the Python Frame for as long as the view lives. Strides count bytes:
        // stride from row to row, 1 from column to column.
        py::array_t<std::uint8_t> view({p.height, p.width}, {static_cast<py::ssize_t>(p.stride), py::ssize_t{1}},
                                       p.data, owner);
        // The decoder may still predict other pictures from these bytes.
        py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
        out[i] = std::move(view);
    }
    return out;
}

namespace {

QETHostKit::PixelLayout LayoutOf(const std::string& format) {
    const std::optional<QETHostKit::PixelLayout> layout = QETHostKit::ParsePixelLayout(format);
    if (!layout)
        throw py::value_error(
            "format must be \"rgb24\", \"bgr24\", \"gray\", \"yuv420p\", \"yuv422p\" or "
            "\"yuv444p\", not \"" +
            format + "\"");
    return *layout;
}

}  // namespace

std::vector<py::ssize_t> Frame::Shape(const std::string& format, int width, int height) {
    const QETHostKit::PixelLayout layout = LayoutOf(format);
    if (!QETHostKit::PixelLayoutFits(layout, width, height))
        throw py::value_error(format + " cannot hold a picture of " + std::to_string(width) + "x" +
                              std::to_string(height) + " (sizes must be positive, and even where chroma is halved)");
    switch (layout) {
        case QETHostKit::PixelLayout::kRgb24:
        case QETHostKit::PixelLayout::kBgr24:
            return {height, width, 3};
        case QETHostKit::PixelLayout::kGray:
            return {height, width};
        default:
            // For the planar layouts, the total bytes divided by the width give the number of
            // rows: yuv420p at 720x576 takes 622080 bytes, so 864 rows.
            return {static_cast<py::ssize_t>(QETHostKit::PixelLayoutBytes(layout, width, height) / width), width};
    }
}

py::array_t<std::uint8_t> Frame::ToNdarray(std::optional<std::string> format, std::optional<int> width,
                                           std::optional<int> height) const {
    const std::string chroma = Chroma();
    // With no format given, the picture's own chroma picks the layout. An unknown chroma falls to
    // "yuv420p" here, and ConvertRaw then passes 0 as the chroma of the source.
    const std::string name = format              ? *format
                             : chroma == "4:2:2" ? "yuv422p"
                             : chroma == "4:4:4" ? "yuv444p"
                                                 : "yuv420p";
    // Each size falls back on its own, so the aspect is not kept: a 720x576 picture with only a
    // width of 360 given comes out as 360x576.
    const int w = width.value_or(Width()), h = height.value_or(Height());
    py::array_t<std::uint8_t> out(Shape(name, w, h));
    ConvertInto(out, name, w, h);
    return out;
}

bool Frame::ConvertRaw(std::uint8_t* dst, QETHostKit::PixelLayout layout, int width, int height) const {
    QETHostKit::PlanarPicture picture;
    for (int i = 0; i < 3; ++i) {
        picture.data[i] = planes_[i].data;
        picture.stride[i] = planes_[i].stride;
    }
    picture.width = Width();
    picture.height = Height();
    const std::string chroma = Chroma();
    picture.chroma = chroma == "4:2:0"   ? QET_CHROMA_420
                     : chroma == "4:2:2" ? QET_CHROMA_422
                     : chroma == "4:4:4" ? QET_CHROMA_444
                                         : 0;
    // One converter per thread, its scaler kept while sizes and layouts stay.
    thread_local QETHostKit::PictureConverter converter;
    return converter.Convert(picture, layout, width, height, dst);
}

void Frame::ConvertInto(py::array out, const std::string& format, int width, int height) const {
    const QETHostKit::PixelLayout layout = LayoutOf(format);
    const std::vector<py::ssize_t> shape = Shape(format, width, height);
    // ConvertRaw writes through a bare pointer and knows nothing of the array's extent, so these
    // checks keep its writes inside the array. The number of dimensions is compared before
    // std::equal, which reads as many extents from out.shape() as shape has.
    if (!out.dtype().is(py::dtype::of<std::uint8_t>()) || !(out.flags() & py::array::c_style) || !out.writeable() ||
        out.ndim() != static_cast<py::ssize_t>(shape.size()) || !std::equal(shape.begin(), shape.end(), out.shape()))
        throw py::value_error("the array for the picture must be uint8, writable, C-contiguous and of its shape");
    auto* dst = static_cast<std::uint8_t*>(out.mutable_data());
    bool ok = false;
    {
        py::gil_scoped_release unlocked;
        ok = ConvertRaw(dst, layout, width, height);
    }
    if (!ok) throw std::runtime_error("the picture could not be converted (chroma " + Chroma() + ")");
}

std::string Frame::Repr() const {
    char text[160];
    // snprintf cuts a text that would not fit and still ends it with a zero.
    std::snprintf(text, sizeof text, "<qetm2v.Frame %s %dx%d at %.3f ms, %.3f ms>", PictureType().c_str(), Width(),
                  Height(), time_, duration_);
    return text;
}

}  // namespace qetpy
