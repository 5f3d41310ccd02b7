#include "Frame.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "hostkit/PictureCoding.h"

namespace py = pybind11;

namespace qetpy {

namespace {

struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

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
        if (FAILED(f.frame_->GetPlane(i, &data, &stride, &width, &height)) || !data || width <= 0 || height <= 0 ||
            stride < width)
            return std::nullopt;
        f.planes_[i] = {data, static_cast<int>(stride), static_cast<int>(width), static_cast<int>(height)};
    }
    f.frame_->GetTimeStamp(&f.time_);
    f.frame_->GetDuration(&f.duration_);
    f.frame_->GetPictureType(&f.type_);
    VARIANT_BOOL interlaced = VARIANT_FALSE, tff = VARIANT_FALSE;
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
        py::array_t<std::uint8_t> view({p.height, p.width}, {static_cast<py::ssize_t>(p.stride), py::ssize_t{1}},
                                       p.data, owner);
        // The decoder may still predict other pictures from these bytes.
        py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
        out[i] = std::move(view);
    }
    return out;
}

bool Frame::RgbInto(std::uint8_t* dst, int w, int h) const {
    AVPixelFormat source;
    const std::string chroma = Chroma();
    if (chroma == "4:2:0")
        source = AV_PIX_FMT_YUV420P;
    else if (chroma == "4:2:2")
        source = AV_PIX_FMT_YUV422P;
    else if (chroma == "4:4:4")
        source = AV_PIX_FMT_YUV444P;
    else
        return false;
    const int sw = Width(), sh = Height();
    // One scaler per thread, kept while the sizes stay the same.
    thread_local std::unique_ptr<SwsContext, SwsFree> context;
    context.reset(sws_getCachedContext(context.release(), sw, sh, source, w, h, AV_PIX_FMT_RGB24,
                                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!context) return false;
    const int* matrix = sws_getCoefficients(sh > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(context.get(), matrix, 0, matrix, 1, 0, 1 << 16, 1 << 16);
    const std::uint8_t* src[4] = {planes_[0].data, planes_[1].data, planes_[2].data, nullptr};
    const int srcStride[4] = {planes_[0].stride, planes_[1].stride, planes_[2].stride, 0};
    std::uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
    const int dstStride[4] = {w * 3, 0, 0, 0};
    return sws_scale(context.get(), src, srcStride, 0, sh, dstPlanes, dstStride) == h;
}

py::array_t<std::uint8_t> Frame::ToRgb(std::optional<int> width, std::optional<int> height) const {
    if (Chroma() == "unknown") throw std::runtime_error("picture has an unknown chroma layout");
    const int w = width.value_or(Width()), h = height.value_or(Height());
    if (w <= 0 || h <= 0) throw py::value_error("width and height must be positive");
    py::array_t<std::uint8_t> out({h, w, 3});
    std::uint8_t* dst = out.mutable_data();
    bool ok = false;
    {
        py::gil_scoped_release unlocked;
        ok = RgbInto(dst, w, h);
    }
    if (!ok) throw std::runtime_error("libswscale refused the conversion");
    return out;
}

std::string Frame::Repr() const {
    char text[160];
    std::snprintf(text, sizeof text, "<qetm2v.Frame %s %dx%d at %.3f ms, %.3f ms>", PictureType().c_str(), Width(),
                  Height(), time_, duration_);
    return text;
}

}  // namespace qetpy
