/*
 * Draws a one-line progress display on stderr. Update and UpdatePictures first ask Due whether to
 * redraw, then format their own middle text and pass it to Draw, which estimates the time left,
 * has Line compose the text and overwrites the earlier line after a carriage return. The clock
 * starts at the first accepted update, so rates and estimates count from there.
 */
#include "tools/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qetm2v {

bool ProgressWanted(bool asked) { return asked || ::isatty(STDERR_FILENO) == 1; }

std::string ProgressBar::Line(const std::string& label, double done, const std::string& middle, double secondsLeft) {
    constexpr int kWidth = 30;
    // A NaN or infinite fraction counts as 0, and the clamp keeps filled within 0 to 30, so
    // neither string count below can go negative.
    done = std::clamp(std::isfinite(done) ? done : 0.0, 0.0, 1.0);
    const int filled = static_cast<int>(done * kWidth);
    std::string line = label + " [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "]";
    char tail[96];
    std::snprintf(tail, sizeof tail, " %3d%%", static_cast<int>(done * 100.0));
    line += tail + middle;
    // A negative estimate means unknown; the upper bound also turns away infinity and keeps lround
    // in range. 125.4 s shows as 2:05 left.
    if (secondsLeft >= 0.0 && secondsLeft < 1e7) {
        const long s = std::lround(secondsLeft);
        std::snprintf(tail, sizeof tail, "  %ld:%02ld left", s / 60, s % 60);
        line += tail;
    } else {
        line += "  --:-- left";
    }
    return line;
}

bool ProgressBar::Due(double done, double* seconds) {
    if (!enabled_) return false;
    const Clock::time_point now = Clock::now();
    // The first call draws at once and sets the clock's zero, so its seconds come out as 0; that
    // is why the callers guard their divisions.
    if (!started_) {
        started_ = true;
        start_ = now;
    } else if (now - lastDraw_ < std::chrono::milliseconds(100) && done < 1.0) {
        return false;
    }
    lastDraw_ = now;
    *seconds = std::chrono::duration<double>(now - start_).count();
    return true;
}

void ProgressBar::Update(double done, double bytes) {
    double seconds = 0;
    if (!Due(done, &seconds)) return;
    std::string middle;
    if (bytes >= 0.0) {
        const double rate = seconds > 0.0 ? std::max(bytes / seconds, 0.0) : 0.0;
        char text[48];
        std::snprintf(text, sizeof text, "  %7.1f MB/s", rate / 1e6);
        if (std::isfinite(rate)) middle = text;
    }
    Draw(done, seconds, middle);
}

void ProgressBar::UpdatePictures(double done, long long pictures) {
    double seconds = 0;
    if (!Due(done, &seconds)) return;
    char text[64];
    if (seconds > 0.0)
        std::snprintf(text, sizeof text, "  %lld pictures  %.1f/s", pictures, static_cast<double>(pictures) / seconds);
    else
        std::snprintf(text, sizeof text, "  %lld pictures  --/s", pictures);
    Draw(done, seconds, text);
}

void ProgressBar::Draw(double done, double seconds, const std::string& middle) {
    // Assumes the pace so far holds: 20 s for a quarter of the work gives 20 * 0.75 / 0.25 = 60 s
    // left. -1 makes Line show dashes.
    const double left = done > 0.0 && seconds > 0.0 ? seconds * (1.0 - done) / done : -1.0;
    std::string line = Line(label_, done, middle, left);
    // Pad over what a longer earlier line left behind.
    const std::size_t width = line.size();
    if (width < drawnWidth_) line += std::string(drawnWidth_ - width, ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    // Keeps the widest line so far, not the latest, so that Clear blanks every column used.
    drawnWidth_ = std::max(drawnWidth_, width);
}

void ProgressBar::Clear() {
    if (drawnWidth_ == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(drawnWidth_, ' ').c_str());
    std::fflush(stderr);
    drawnWidth_ = 0;
}

}  // namespace qetm2v
