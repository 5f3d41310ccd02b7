// A file rewritten in place (same inode) while a qetm2v run holds it open:
// a new run indexes the new file, not the holder's, and the holder stops
// with "file changed since it was opened" instead of delivering the other
// file's pictures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

TEST(ToolFileChange, ARewriteInPlaceUnderAHolderIsIndexedAnewAndTheHolderSaysSo) {
    const std::string dir = qet_test::TempDir();
    const std::string clip = dir + "/clip.m2v";
    const std::string fifo = dir + "/frames.y4m";
    std::filesystem::copy_file(qet_test::TestStream("mpeg2_pal_open"), clip);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun truth = RunTool("info --json " + Quote(qet_test::TestStream("mpeg2_no_b")));
    ASSERT_EQ(truth.exitCode, 0) << truth.err;
    const auto want = nlohmann::json::parse(truth.out);

    // The holder: a frames run whose output nobody reads yet, so that it
    // stands still with the file open, its index shared.
    std::future<ToolRun> holder = std::async(
        std::launch::async, [&] { return RunTool("frames --format y4m " + Quote(clip), "> " + Quote(fifo)); });
    const int out = ::open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(out, 0);
    char head[64];
    ASSERT_EQ(::read(out, head, sizeof head), static_cast<ssize_t>(sizeof head)) << "the holder delivers nothing";

    qet_test::RewriteInPlace(clip, qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_no_b")));
    const ToolRun fresh = RunTool("info --json " + Quote(clip));
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    const auto info = nlohmann::json::parse(fresh.out);
    EXPECT_EQ(info.at("index_source"), "scanned") << "attached to the holder's index";
    EXPECT_EQ(info.at("frame_count"), want.at("frame_count"));
    EXPECT_EQ(info.at("duration_ms"), want.at("duration_ms"));
    EXPECT_EQ(info.at("entry_count"), want.at("entry_count"));

    // Drained, the holder goes on reading and finds the file changed.
    char drain[65536];
    while (::read(out, drain, sizeof drain) > 0) {
    }
    ::close(out);
    const ToolRun held = holder.get();
    EXPECT_EQ(held.exitCode, 2);
    EXPECT_NE(held.err.find("0x80040303 The file changed since it was opened."), std::string::npos) << held.err;
    std::filesystem::remove_all(dir);
}

}  // namespace
