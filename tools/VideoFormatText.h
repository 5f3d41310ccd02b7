// The tool's two ways of showing a stream's video format: the "format" JSON
// object and an ffprobe-like stream line.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "hostkit/VideoFormatFacts.h"

namespace qetm2v {

// {codec, profile, level, width, height, display_aspect, frame_rate, chroma,
// interlaced, bitrate}; null for no format.
nlohmann::json VideoFormatJson(const std::optional<QETHostKit::VideoFormatFacts>& facts);

// "mpeg2video (Main@Main), 4:2:0, 720x576, DAR 4:3, 25 fps, interlaced, 9800 kb/s"
std::string VideoFormatLine(const QETHostKit::VideoFormatFacts& facts);

// "25", "29.97", "23.976"
std::string FrameRateText(const QETHostKit::VideoFormatFacts& facts);

}  // namespace qetm2v
