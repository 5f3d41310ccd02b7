// What a stream's video format object says, read once and shown two ways: as
// the "format" JSON object and as an ffprobe-like stream line.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QETm2vFile3/MediaInterfaces.h"

namespace qetm2v {

struct VideoFormatFacts {
    std::string codec;    // mpeg1video, mpeg2video
    std::string profile;  // "Main", "4:2:2"...; empty for MPEG-1 or unknown
    std::string level;    // "Main", "High 1440"...
    long width = 0, height = 0;
    long aspectNum = 0, aspectDen = 0;  // display aspect, reduced; 0 when unknown
    long rateNum = 0, rateDen = 0;      // frames per second; 0 when unknown
    std::string chroma;                 // 4:2:0, 4:2:2, 4:4:4, unknown
    bool interlaced = false;
    long bitrate = 0;  // bits per second as the sequence header gives it

    double FrameRate() const { return rateNum > 0 && rateDen > 0 ? double(rateNum) / rateDen : 0.0; }
    // ms per frame; 0 when the rate is unknown.
    double FramePeriodMs() const { return rateNum > 0 && rateDen > 0 ? 1000.0 * rateDen / rateNum : 0.0; }
};

// Nothing when format is null or does not answer IVideoFormat.
std::optional<VideoFormatFacts> ReadVideoFormat(IUnknown* format);

// {codec, profile, level, width, height, display_aspect, frame_rate, chroma,
// interlaced, bitrate}; null for no format.
nlohmann::json VideoFormatJson(const std::optional<VideoFormatFacts>& facts);

// "mpeg2video (Main@Main), 4:2:0, 720x576, DAR 4:3, 25 fps, interlaced, 9800 kb/s"
std::string VideoFormatLine(const VideoFormatFacts& facts);

// "25", "29.97", "23.976"
std::string FrameRateText(const VideoFormatFacts& facts);

}  // namespace qetm2v
