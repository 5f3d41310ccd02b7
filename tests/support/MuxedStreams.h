// Containers made from the elementary test streams with ffmpeg's muxers
// (time stamps made up from the frame rate), beside the container recipes of
// TestStreams.h: the same pictures bare and in each container.
#pragma once

#include <string>
#include <vector>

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

// Containers of the recipes joined end to end as bytes, as a capture across
// a programme change or a remux that moved the video makes them: each clip
// muxed with its own options (another video PID, PMT PID or service id).
struct Joined {
    std::string container;
    // The clips' MPEG-1/2 video streams as ffmpeg extracts them, end to end:
    // what the joined container's video is (a clip with other video adds none).
    std::string elementary;
    std::vector<std::string> clips;
    // The clips with MPEG-1/2 video, and their video streams as extracted.
    std::vector<std::string> mpegClips, videos;
};
Joined MuxedJoined(const std::string& name, const std::vector<MuxRecipe>& clips);

// Transport streams whose tables change where two muxes of ffmpeg were
// joined: "pid_moves" (the video, the PMT and the tables' version move),
// "service_changes" (a new service id and video PID), "h264_after" (H.264
// video follows on the same PID: the MPEG-2 video ends there; it needs
// libx264).
std::vector<std::string> PmtChangeNames();
Joined PmtChangeStream(const std::string& name);

}  // namespace qet_test
