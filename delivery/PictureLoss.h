// Pictures the decoder was to give out after a restart but never did.
//
// The display clock numbers the pictures it shows from the restart on, in the
// order the decoder gives them out; the pictures libavcodec is known to drop
// take no number.  Every picture the decoder gives out, and every one passed
// over on purpose, reaches its number: a number jumped over is a picture
// lost, and so is every number the clock gave that the stream's end left
// unreached.
#pragma once

#include <cstdint>

namespace QETDelivery {

class CPictureLoss {
public:
    // A restart: numbering begins again at 0.
    void Reset();
    // The picture numbered `number` came out, or was passed over.  Returns
    // the pictures this shows lost.
    std::int64_t Reached(std::uint64_t number);
    // The stream ended with `shown` pictures numbered since the restart.
    // Counts once per restart; returns the pictures this shows lost.
    std::int64_t Ended(std::uint64_t shown);
    bool EndSeen() const { return ended_; }

    std::int64_t SinceReset() const { return sinceReset_; }

private:
    std::uint64_t next_ = 0;
    std::int64_t sinceReset_ = 0;
    bool ended_ = false;
};

}  // namespace QETDelivery
