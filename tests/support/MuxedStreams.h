// Containers made from test streams with ffmpeg's muxers, and the video
// elementary stream ffmpeg extracts from a container: the oracle a container
// is read against.
#pragma once

#include <string>

namespace qet_test {

struct MuxRecipe {
    std::string name;
    std::string source;     // a test stream recipe, or "corpus:<file>"
    std::string format;     // ffmpeg's muxer and its options
    std::string extension;  // of the container file
    std::string audio;      // ffmpeg's audio codec for a tone beside the video; empty: none
};

// The container of the recipe, made once per process; "" when its source
// is a corpus stream that is not there.  Fails the calling test when ffmpeg
// fails.
std::string Muxed(const MuxRecipe& recipe);

// ffmpeg's copy of one video stream of the container (map, as ffmpeg's -map
// takes it) as a bare stream, next to the container.
std::string Extracted(const std::string& container, const std::string& map = "0:v:0");

}  // namespace qet_test
