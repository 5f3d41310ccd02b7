/*
 * Turns the facts about a video format into one readable line. VideoFormatLine appends the parts
 * in a fixed order and leaves out aspects and bitrates that are not positive, while FrameRateText,
 * ScanText and Kbps supply the pieces that need rounding or a choice of words.
 */
#include "tools/VideoFormatText.h"

#include <cstdio>

namespace qetm2v {

namespace {

// Rounds to the nearest kilobit: 9800400 gives 9800, 9800500 gives 9801.
std::string Kbps(long long bitsPerSecond) { return std::to_string((bitsPerSecond + 500) / 1000) + " kb/s"; }

// "interlaced (top first)", as ffprobe names the order; "progressive" for a
// progressive sequence.
std::string ScanText(const QETHostKit::VideoFormatFacts& f) {
    if (!f.interlaced) return "progressive";
    if (f.fieldOrder == "tff") return "interlaced (top first)";
    if (f.fieldOrder == "bff") return "interlaced (bottom first)";
    if (f.fieldOrder == "progressive") return "interlaced (first picture progressive)";
    // An empty or other field order is left unnamed rather than guessed.
    return "interlaced";
}

}  // namespace

std::string FrameRateText(const QETHostKit::VideoFormatFacts& f) {
    if (f.rateNum <= 0) return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", f.FrameRate());
    std::string s = text;
    // Strips trailing zeros, then a bare point: 29.970 becomes 29.97 and 25.000 becomes 25. The
    // three decimals stop the stripping at the point, so the zero of 50 survives.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string VideoFormatLine(const QETHostKit::VideoFormatFacts& f) {
    std::string line = f.codec;
    if (!f.profile.empty()) line += " (" + f.profile + (f.level.empty() ? "" : "@" + f.level) + ")";
    line += ", " + f.chroma;
    line += ", " + std::to_string(f.width) + "x" + std::to_string(f.height);
    if (f.sarNum > 0) line += ", SAR " + std::to_string(f.sarNum) + ":" + std::to_string(f.sarDen);
    // The separator depends on whether SAR came first: the two share one comma-separated item.
    if (f.aspectNum > 0)
        line += (f.sarNum > 0 ? " DAR " : ", DAR ") + std::to_string(f.aspectNum) + ":" + std::to_string(f.aspectDen);
    line += ", " + FrameRateText(f) + " fps";
    if (f.rateNum > 0 && f.rateDen > 0)
        line += " (" + std::to_string(f.rateNum) + "/" + std::to_string(f.rateDen) + ")";
    line += ", " + ScanText(f);
    if (f.maxBitrate > 0) line += ", max " + Kbps(f.maxBitrate);
    if (f.bitrate > 0) line += ", file " + Kbps(f.bitrate) + " average";
    return line;
}

}  // namespace qetm2v
