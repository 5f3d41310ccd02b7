// The progress line on stderr: a bar, percent, MB/s or pictures a second,
// and time left, redrawn in place with a carriage return and erased when the
// work ends.
#pragma once

#include <chrono>
#include <string>

namespace qetm2v {

// Whether to draw: asked for with --progress, or stderr is a terminal.
bool ProgressWanted(bool asked);

class ProgressBar {
public:
    // label leads the line ("indexing"); a disabled bar draws nothing.
    ProgressBar(std::string label, bool enabled) : label_(std::move(label)), enabled_(enabled) {}
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // done: the finished fraction, 0 to 1; bytes: bytes handled so far, for
    // the rate (negative: show no rate).  Redraws at most ten times a second,
    // and whenever the percentage reaches 100.
    void Update(double done, double bytes);
    // The same with the pictures done so far and their rate instead of bytes
    // ("1200 pictures  250.0/s").
    void UpdatePictures(double done, long long pictures);
    // Erases the line, if one was drawn.
    void Clear();

private:
    // Whether to draw now (at most ten times a second, and at the end), with
    // the seconds since the first update.
    bool Due(double done, double* seconds);
    void Draw(double done, double seconds, const std::string& middle);
    // The text of one line, without the carriage return: label, bar,
    // percentage, middle, time left.
    static std::string Line(const std::string& label, double done, const std::string& middle, double secondsLeft);

    using Clock = std::chrono::steady_clock;

    std::string label_;
    bool enabled_;
    bool started_ = false;
    Clock::time_point start_{};
    Clock::time_point lastDraw_{};
    std::size_t drawnWidth_ = 0;
};

}  // namespace qetm2v
