// The stream's video format object as a dict with the keys and values of
// `qetm2v info --json`'s "format": codec, width, height, aspect, frame_rate,
// chroma, profile, level, interlaced, bitrate.
#pragma once

#include <pybind11/pybind11.h>

#include "QETm2vFile3.h"

namespace qetpy {

// The numbers read from the format object, without the GIL.
struct FormatFacts {
    bool valid = false;
    DWORD code = 0;
    LONG width = 0, height = 0, aspectNum = 0, aspectDen = 0, rateNum = 0, rateDen = 0;
    LONG chroma = 0, profile = 0, level = 0, bitrate = 0;
    bool interlaced = false;

    double FrameRate() const { return rateNum > 0 && rateDen > 0 ? static_cast<double>(rateNum) / rateDen : 0.0; }
};

FormatFacts ReadFormat(IUnknown* format);

pybind11::dict FormatDict(const FormatFacts& facts);

}  // namespace qetpy
