#include "FormatDict.h"

#include <numeric>
#include <string>

namespace py = pybind11;

namespace qetpy {

namespace {

std::string CodecName(DWORD code) {
    if (code == QET_FOURCC_MPG1) return "mpeg1video";
    if (code == QET_FOURCC_MPG2) return "mpeg2video";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

const char* ChromaName(LONG chroma) {
    switch (chroma) {
        case QET_CHROMA_420: return "4:2:0";
        case QET_CHROMA_422: return "4:2:2";
        case QET_CHROMA_444: return "4:4:4";
        default: return "unknown";
    }
}

}  // namespace

FormatFacts ReadFormat(IUnknown* unknown) {
    FormatFacts f;
    ComPtr<IVideoFormat> format;
    if (!unknown || FAILED(unknown->QueryInterface(IID_IVideoFormat, format.put_void())) || !format) return f;
    VARIANT_BOOL interlaced = VARIANT_FALSE;
    format->GetCompression(&f.code);
    format->GetWidth(&f.width);
    format->GetHeight(&f.height);
    format->GetDisplayAspect(&f.aspectNum, &f.aspectDen);
    format->GetFrameRate(&f.rateNum, &f.rateDen);
    format->GetChromaFormat(&f.chroma);
    format->GetProfileLevel(&f.profile, &f.level);
    format->GetInterlaced(&interlaced);
    format->GetBitrate(&f.bitrate);
    f.interlaced = interlaced != VARIANT_FALSE;
    f.valid = true;
    return f;
}

py::dict FormatDict(const FormatFacts& f) {
    py::dict d;
    if (!f.valid) return d;
    d["codec"] = CodecName(f.code);
    d["width"] = f.width;
    d["height"] = f.height;
    if (f.aspectNum > 0 && f.aspectDen > 0) {
        const LONG g = std::gcd(f.aspectNum, f.aspectDen);
        d["aspect"] = std::to_string(f.aspectNum / g) + ":" + std::to_string(f.aspectDen / g);
    } else {
        d["aspect"] = py::none();
    }
    d["frame_rate"] = f.rateNum > 0 && f.rateDen > 0 ? py::object(py::float_(f.FrameRate())) : py::object(py::none());
    d["chroma"] = ChromaName(f.chroma);
    // MPEG-1 has no profile or level.
    const bool mpeg2 = f.code == QET_FOURCC_MPG2;
    d["profile"] = mpeg2 ? py::object(py::int_(f.profile)) : py::object(py::none());
    d["level"] = mpeg2 ? py::object(py::int_(f.level)) : py::object(py::none());
    d["interlaced"] = f.interlaced;
    d["bitrate"] = f.bitrate;
    return d;
}

}  // namespace qetpy
