// Frame numbers through the reader's picture access: the number of the first
// frame of every random-access entry, and the frame count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QETm2vFile3.h"

namespace qetm2v {

struct EntryFrame {
    long entry = 0;
    std::int64_t number = -1;  // -1: the index holds no numbers
    double timeMs = 0;         // on the reader's timeline
};

struct FrameNumbers {
    std::int64_t frameCount = -1;  // -1: the index holds no numbers
    std::vector<EntryFrame> entries;
};

// S_OK with *out filled, or the failing call's code.
HRESULT ReadFrameNumbers(Im2vFile3* reader, FrameNumbers* out);

// "40", "33.367": a time in ms with at most three decimals, no trailing zeros.
std::string MsText(double ms);

}  // namespace qetm2v
