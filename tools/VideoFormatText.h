// The tool's ffprobe-like line of a stream's video format.
#pragma once

#include <string>

#include "hostkit/VideoFormatFacts.h"

namespace qetm2v {

// "mpeg2video (Main@Main), 4:2:0, 720x576, DAR 4:3, 25 fps, interlaced, 9800 kb/s"
std::string VideoFormatLine(const QETHostKit::VideoFormatFacts& facts);

// "25", "29.97", "23.976"
std::string FrameRateText(const QETHostKit::VideoFormatFacts& facts);

}  // namespace qetm2v
