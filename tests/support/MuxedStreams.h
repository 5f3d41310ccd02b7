// Containers made from the elementary test streams with ffmpeg's muxers
// (time stamps made up from the frame rate), beside the container recipes of
// TestStreams.h: the same pictures bare and in each container.
#pragma once

#include <string>

namespace qet_test {

struct MuxRecipe {
    std::string name;
    std::string source;     // a test stream recipe, or "corpus:<file>"
    std::string format;     // ffmpeg's muxer and its options; empty: source is a container recipe itself
    std::string extension;  // of the container file
    std::string audio;      // ffmpeg's audio codec for a tone beside the video; empty: none
};

// The container of the recipe, made once per process; "" when its source
// is a corpus stream that is not there.  Fails the calling test when ffmpeg
// fails.
std::string Muxed(const MuxRecipe& recipe);

}  // namespace qet_test
