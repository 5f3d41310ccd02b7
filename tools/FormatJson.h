// The JSON form of a stream's video format object, for `qetm2v info --json`:
// {codec, width, height, aspect, frame_rate, chroma, profile, level,
// interlaced, bitrate}.
#pragma once

#include <nlohmann/json.hpp>

#include "QETm2vFile3/MediaInterfaces.h"

namespace qetm2v {

// null when format is null or does not answer IVideoFormat.
nlohmann::json VideoFormatJson(IUnknown* format);

}  // namespace qetm2v
