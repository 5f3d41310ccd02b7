// The stream's video format as a dict: codec, width, height, aspect,
// frame_rate, chroma, profile, level (the codes, MPEG-2 only), interlaced,
// bitrate; named as `qetm2v info` names them.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "hostkit/VideoFormatFacts.h"

namespace qetpy {

// Empty for no format.
pybind11::dict FormatDict(const std::optional<QETHostKit::VideoFormatFacts>& facts);

}  // namespace qetpy
