// The coded size, type and time of every frame of an open file, from one
// pass of compressed delivery: the headers are read, nothing is decoded.
// The two field pictures of a frame make one frame, as ffprobe counts them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QETm2vFile3.h"
#include "tools/ProgressBar.h"

namespace qetm2v {

struct SizedFrame {
    std::int64_t number = 0;  // in coding order, from 0
    double timeMs = 0;        // the reader's time at delivery (of the first field)
    double durationMs = 0;    // both fields' for a field pair
    char type = '?';          // I, P, B, D (a field pair: its first field's)
    std::int64_t bytes = 0;   // with the headers before the picture; both fields
    bool key = false;         // an intra picture after a sequence header: a random-access entry
    bool gopStart = false;    // a group-of-pictures header comes before it
    int codedPictures = 1;    // 2 for a field pair

    double EndMs() const { return timeMs + durationMs; }
};

// Reads *reader, open with CompressedVideo on and not yet read, to its end.
// The bar shows the share of durationMs delivered.  S_OK, or the failing
// call's code (with what it was in *what).
HRESULT ReadSizedFrames(Im2vFile3* reader, double durationMs, ProgressBar& bar, std::vector<SizedFrame>* frames,
                        std::string* what);

}  // namespace qetm2v
