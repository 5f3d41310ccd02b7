#include "tests/support/MuxedStreams.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "tests/support/TestStreams.h"

namespace qet_test {

std::string Muxed(const MuxRecipe& recipe) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = made.find(recipe.name); it != made.end()) return it->second;
    if (recipe.format.empty()) return made[recipe.name] = TestStream(recipe.source);
    const std::string source =
        recipe.source.rfind("corpus:", 0) == 0 ? CorpusStream(recipe.source.substr(7)) : TestStream(recipe.source);
    if (source.empty()) return made[recipe.name] = "";
    const std::string out = TempDir() + "/" + recipe.name + "." + recipe.extension;
    // A bare stream's packets have no time stamps of their own: made up from the frame rate.
    std::string cmd = "ffmpeg -v error -y -fflags +genpts -i '" + source + "'";
    if (!recipe.audio.empty()) cmd += " -f lavfi -i sine=frequency=440:sample_rate=48000 -shortest";
    cmd += " -map 0:v -c:v copy";
    if (!recipe.audio.empty()) cmd += " -map 1:a -c:a " + recipe.audio + " -b:a 128k";
    cmd += " -f " + recipe.format + " '" + out + "' 2>&1";
    std::string log;
    EXPECT_EQ(RunCommand(cmd, &log), 0) << cmd << "\n" << log;
    return made[recipe.name] = out;
}

}  // namespace qet_test
