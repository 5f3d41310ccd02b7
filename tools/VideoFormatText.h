// The tool's ffprobe-like line of a stream's video format.
#pragma once

#include <string>

#include "hostkit/VideoFormatFacts.h"

namespace qetm2v {

// "mpeg2video (Main@Main), 4:2:0, 720x576, SAR 16:15 DAR 4:3, 25 fps (25/1),
// interlaced (top first), max 9800 kb/s, file 5210 kb/s average": the
// sequence header's maximum, then the file's size over its duration.
std::string VideoFormatLine(const QETHostKit::VideoFormatFacts& facts);

// "25", "29.97", "23.976"
std::string FrameRateText(const QETHostKit::VideoFormatFacts& facts);

}  // namespace qetm2v
