// The progress line on stderr: a bar, percent, MB/s and time left, redrawn in
// place with a carriage return and erased when the work ends.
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
    // Erases the line, if one was drawn.
    void Clear();

private:
    // The text of one line, without the carriage return.
    static std::string Line(const std::string& label, double done, double bytesPerSecond, double secondsLeft);

    using Clock = std::chrono::steady_clock;

    std::string label_;
    bool enabled_;
    bool started_ = false;
    Clock::time_point start_{};
    Clock::time_point lastDraw_{};
    std::size_t drawnWidth_ = 0;
};

}  // namespace qetm2v
