#include "tools/VideoFormatText.h"

#include <cstdio>

namespace qetm2v {

std::string FrameRateText(const QETHostKit::VideoFormatFacts& f) {
    if (f.rateNum <= 0) return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", f.FrameRate());
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string VideoFormatLine(const QETHostKit::VideoFormatFacts& f) {
    std::string line = f.codec;
    if (!f.profile.empty()) line += " (" + f.profile + (f.level.empty() ? "" : "@" + f.level) + ")";
    line += ", " + f.chroma;
    line += ", " + std::to_string(f.width) + "x" + std::to_string(f.height);
    if (f.aspectNum > 0) line += ", DAR " + std::to_string(f.aspectNum) + ":" + std::to_string(f.aspectDen);
    line += ", " + FrameRateText(f) + " fps";
    line += f.interlaced ? ", interlaced" : ", progressive";
    if (f.bitrate > 0) line += ", " + std::to_string((f.bitrate + 500) / 1000) + " kb/s";
    return line;
}

}  // namespace qetm2v
