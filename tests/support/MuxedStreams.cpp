/*
 * Wraps test streams in containers with ffmpeg, joins such files byte by byte, and remembers each
 * result for the life of the process. MuxedJoined gets its clips from Muxed, appends each to the
 * container and appends the video that FfmpegVideoOf extracts to a second file, to compare
 * against. PmtChangeStream only chooses the recipes. Both caches go by name alone, so two
 * different recipes must not share one.
 */
#include "tests/support/MuxedStreams.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "tests/support/TestStreams.h"

namespace qet_test {

std::string Muxed(const MuxRecipe& recipe) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    // Held while ffmpeg runs, so a second thread asking for the same name waits and then finds it
    // made.
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = made.find(recipe.name); it != made.end()) return it->second;
    // No muxing here: pmt_h264, for instance, is simply the path of the ts_h264 stream.
    if (recipe.format.empty()) return made[recipe.name] = TestStream(recipe.source);
    const std::string source =
        recipe.source.rfind("corpus:", 0) == 0 ? CorpusStream(recipe.source.substr(7)) : TestStream(recipe.source);
    if (source.empty()) return made[recipe.name] = "";
    const std::string out = TempDir() + "/" + recipe.name + "." + recipe.extension;
    // A bare stream's packets have no time stamps of their own: made up from the frame rate.
    std::string cmd = "ffmpeg -v error -y -fflags +genpts -i '" + source + "'";
    // The tone has no end of its own; -shortest stops it with the video.
    if (!recipe.audio.empty()) cmd += " -f lavfi -i sine=frequency=440:sample_rate=48000 -shortest";
    cmd += " -map 0:v -c:v copy";
    if (!recipe.audio.empty()) cmd += " -map 1:a -c:a " + recipe.audio + " -b:a 128k";
    cmd += " -f " + recipe.format + " '" + out + "' 2>&1";
    std::string log;
    EXPECT_EQ(RunCommand(cmd, &log), 0) << cmd << "\n" << log;
    return made[recipe.name] = out;
}

Joined MuxedJoined(const std::string& name, const std::vector<MuxRecipe>& clips) {
    static std::mutex lock;
    static std::map<std::string, Joined> made;
    {
        // Released before the work below, unlike in Muxed. Two threads may therefore build the
        // same join, and emplace at the end keeps the first entry.
        std::lock_guard<std::mutex> hold(lock);
        if (auto it = made.find(name); it != made.end()) return it->second;
    }
    Joined joined;
    std::vector<unsigned char> container, elementary;
    for (const MuxRecipe& clip : clips) {
        joined.clips.push_back(Muxed(clip));
        const std::vector<unsigned char> bytes = ReadFileBytes(joined.clips.back());
        container.insert(container.end(), bytes.begin(), bytes.end());
        const std::string videoPath = FfmpegVideoOf(joined.clips.back());
        const std::vector<unsigned char> video = ReadFileBytes(videoPath);
        // 00 00 01 B3 starts an MPEG-1/2 sequence header. A clip without it, such as H.264, stays
        // in the container and in clips but adds nothing to the elementary stream.
        if (video.size() < 4 || video[0] != 0 || video[1] != 0 || video[2] != 1 || video[3] != 0xB3) continue;
        joined.mpegClips.push_back(joined.clips.back());
        joined.videos.push_back(videoPath);
        elementary.insert(elementary.end(), video.begin(), video.end());
    }
    const std::string dir = TempDir();
    joined.container = dir + "/" + name + "." + clips.front().extension;
    joined.elementary = dir + "/" + name + ".m2v";
    WriteFileBytes(joined.container, container);
    WriteFileBytes(joined.elementary, elementary);
    std::lock_guard<std::mutex> hold(lock);
    return made.emplace(name, joined).first->second;
}

std::vector<std::string> PmtChangeNames() { return {"pid_moves", "service_changes", "h264_after"}; }

Joined PmtChangeStream(const std::string& name) {
    const MuxRecipe first{"pmt_first", "mpeg2_pal_open", "mpegts", "ts", "mp2"};
    std::map<std::string, MuxRecipe> second = {
        {"pid_moves",
         {"pmt_moved", "mpeg2_pal_closed",
          "mpegts -mpegts_start_pid 0x200 -mpegts_pmt_start_pid 0x1100 -tables_version 1", "ts", "mp2"}},
        {"service_changes",
         {"pmt_service", "mpeg2_pal_closed", "mpegts -mpegts_service_id 7 -mpegts_start_pid 0x300", "ts", ""}},
        {"h264_after", {"pmt_h264", "ts_h264", "", "ts", ""}},
    };
    return MuxedJoined("joined_" + name, {first, second.at(name)});
}

}  // namespace qet_test
