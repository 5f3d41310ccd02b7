// A stream's video format as one JSON object: the "format" of the tool's
// `info --json` and, parsed, the Python module's Reader.format, so the two
// hold the same keys and values.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "hostkit/VideoFormatFacts.h"

namespace QETHostKit {

// {codec, profile, level, width, height, display_aspect, sample_aspect,
// frame_rate, frame_rate_num, frame_rate_den, chroma, interlaced,
// field_order, bitrate}; null for no format.
nlohmann::json VideoFormatJson(const std::optional<VideoFormatFacts>& facts);

}  // namespace QETHostKit
