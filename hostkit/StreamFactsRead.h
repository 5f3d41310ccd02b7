// The stream facts an open reader's index carries (IQETm2vStreamFacts), as
// the hosts show them: the pulldown line of info, the coded pictures of a
// damage summary.  Nothing here reads the file.
#pragma once

#include <optional>
#include <string>

#include "QETm2vFile3.h"

namespace QETHostKit {

struct StreamFactsRead {
    long long codedFrames = 0;  // picture start codes: frame pictures
    long long codedFields = 0;  // ... and field pictures
    long long pictures = 0;     // shown pictures (a field pair once)
    long long repeated = 0;     // frame pictures with repeat_first_field
    long long topFieldFirst = 0;
    long long progressiveFrame = 0;
    long long inCadence = 0;  // pictures in 3:2 cadence
    double filmShare = 0.0;   // inCadence / pictures

    // Frames' worth of coded pictures: a field picture counts a half.
    double CodedPictures() const { return static_cast<double>(codedFrames) + static_cast<double>(codedFields) / 2.0; }
};

// None when no file is open or its index came without facts (published or
// written by an older build).
std::optional<StreamFactsRead> ReadStreamFacts(IUnknown* reader);

// "3:2 soft telecine, 99.6 % film", "repeat_first_field on 12 pictures,
// 4.1 % film", or "none".
std::string PulldownText(const StreamFactsRead& facts);

}  // namespace QETHostKit
