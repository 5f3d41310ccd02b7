/*
 * Draws a single progress line on stderr and rewrites it in place. An update measures the time
 * since the first update, derives the average rate and the time left from it, builds the text and
 * pads it over the previous line. The widest line drawn so far is remembered, both for that
 * padding and for erasing the line at the end.
 */
#include "tools/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qetm2v {

bool ProgressWanted(bool asked) { return asked || ::isatty(STDERR_FILENO) == 1; }

std::string ProgressBar::Line(const std::string& label, double done, double bytesPerSecond, double secondsLeft) {
    constexpr int kWidth = 30;
    // A NaN or infinite fraction counts as 0, and the clamp keeps both string lengths below from
    // going negative.
    done = std::clamp(std::isfinite(done) ? done : 0.0, 0.0, 1.0);
    const int filled = static_cast<int>(done * kWidth);
    std::string line = label + " [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "]";
    char tail[96];
    // Truncated, not rounded, so 99.9 % still shows 99 % and 100 % means done.
    std::snprintf(tail, sizeof tail, " %3d%%", static_cast<int>(done * 100.0));
    line += tail;
    if (bytesPerSecond >= 0.0 && std::isfinite(bytesPerSecond)) {
        std::snprintf(tail, sizeof tail, "  %7.1f MB/s", bytesPerSecond / 1e6);
        line += tail;
    }
    // Unknown (negative), NaN and very large estimates fall through to dashes; 125 seconds print
    // as 2:05.
    if (secondsLeft >= 0.0 && secondsLeft < 1e7) {
        const long s = std::lround(secondsLeft);
        std::snprintf(tail, sizeof tail, "  %ld:%02ld left", s / 60, s % 60);
        line += tail;
    } else {
        line += "  --:-- left";
    }
    return line;
}

void ProgressBar::Update(double done, double bytes) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (!started_) {
        // The first call starts the clock and draws at once.
        started_ = true;
        start_ = now;
    } else if (now - lastDraw_ < std::chrono::milliseconds(100) && done < 1.0) {
        return;
    }
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = bytes >= 0.0 && seconds > 0.0 ? bytes / seconds : -1.0;
    // Assumes steady speed: a quarter done after 10 s gives 10 * 0.75 / 0.25 = 30 s left.
    const double left = done > 0.0 && seconds > 0.0 ? seconds * (1.0 - done) / done : -1.0;
    std::string line = Line(label_, done, bytes >= 0.0 ? std::max(rate, 0.0) : -1.0, left);
    // Pad over what a longer earlier line left behind.
    const std::size_t width = line.size();
    if (width < drawnWidth_) line += std::string(drawnWidth_ - width, ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    drawnWidth_ = std::max(drawnWidth_, width);
}

void ProgressBar::Clear() {
    // Zero width means nothing is on screen, so repeated calls, including the destructor's, print
    // nothing.
    if (drawnWidth_ == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(drawnWidth_, ' ').c_str());
    std::fflush(stderr);
    drawnWidth_ = 0;
}

}  // namespace qetm2v
