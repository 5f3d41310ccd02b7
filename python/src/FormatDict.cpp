/*
 * Turns the format facts into a Python dict, with None for a value that is not known and an empty
 * dict when there are no facts at all.
 */
#include "FormatDict.h"

#include <string>

namespace py = pybind11;

namespace qetpy {

namespace {

py::object CodeOrNone(const std::optional<long>& code) {
    return code ? py::object(py::int_(*code)) : py::object(py::none());
}

}  // namespace

py::dict FormatDict(const std::optional<QETHostKit::VideoFormatFacts>& facts) {
    py::dict d;
    if (!facts) return d;
    const QETHostKit::VideoFormatFacts& f = *facts;
    d["codec"] = f.codec;
    d["width"] = f.width;
    d["height"] = f.height;
    // The numerator decides: 16 and 9 give "16:9", while 0 gives None.
    d["aspect"] = f.aspectNum > 0 ? py::object(py::str(std::to_string(f.aspectNum) + ":" + std::to_string(f.aspectDen)))
                                  : py::object(py::none());
    d["frame_rate"] = f.rateNum > 0 ? py::object(py::float_(f.FrameRate())) : py::object(py::none());
    d["chroma"] = f.chroma;
    d["profile"] = CodeOrNone(f.profileCode);
    d["level"] = CodeOrNone(f.levelCode);
    d["interlaced"] = f.interlaced;
    d["bitrate"] = f.bitrate;
    return d;
}

}  // namespace qetpy
