// What a stream's video format object says, read once and named the way
// both hosts show it (the tool's info, the Python module's format dict).
#pragma once

#include <optional>
#include <string>

#include "QETm2vFile3.h"

namespace QETHostKit {

struct VideoFormatFacts {
    std::string codec;    // mpeg1video, mpeg2video
    std::string profile;  // "Main", "4:2:2"...; empty for MPEG-1 or unknown
    std::string level;    // "Main", "High 1440"...
    // The codes the names come from, as the format object gives them; MPEG-2 only.
    std::optional<long> profileCode, levelCode;
    long width = 0, height = 0;
    long aspectNum = 0, aspectDen = 0;  // display aspect, reduced; 0 when unknown
    long sarNum = 0, sarDen = 0;        // sample (pixel) aspect, reduced; 0 when unknown
    long rateNum = 0, rateDen = 0;      // frames per second; 0 when unknown
    std::string chroma;                 // 4:2:0, 4:2:2, 4:4:4, unknown
    bool interlaced = false;
    std::string fieldOrder;  // progressive, tff, bff; empty when unknown
    // Bits per second: the whole file's size over its duration (the format
    // object's bitrate; a container's other streams included), and the
    // maximum the first sequence header declares (0 when unknown).
    long bitrate = 0;
    long long maxBitrate = 0;

    double FrameRate() const { return rateNum > 0 && rateDen > 0 ? double(rateNum) / rateDen : 0.0; }
    // ms per frame; 0 when the rate is unknown.
    double FramePeriodMs() const { return rateNum > 0 && rateDen > 0 ? 1000.0 * rateDen / rateNum : 0.0; }
};

// Nothing when format is null or does not answer IVideoFormat.  No field
// order: the format object does not know it.
std::optional<VideoFormatFacts> ReadVideoFormat(IUnknown* format);

// The open reader's format, with the sequence header's bit rate from the
// file at path and the field order: a bare stream's first picture's, read
// from the file; in a container, the order of most of the served stream's
// pictures, as the reader's scan counted them.
std::optional<VideoFormatFacts> ReadStreamFormat(Im2vFile3* reader, const std::string& path);

}  // namespace QETHostKit
