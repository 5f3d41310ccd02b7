// What qetm2v says about the shared index: whether it was shared, why a
// settings document was refused, and whom an opening waits on when another
// process's build stands still.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// Gives the tests a directory for their streams, documents and captured stderr, and deletes it
// when the test ends, whether it passed or not.
class ToolSharing : public ::testing::Test {
protected:
    void SetUp() override { dir_ = qet_test::TempDir(); }
    void TearDown() override {
        // The error_code overload reports a failed removal without throwing, so cleanup cannot
        // fail a test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Puts a test stream under a chosen name in dir_. copy_file throws when the target exists, so
    // each name can be used once per test.
    std::string Copy(const std::string& recipe, const std::string& name) {
        const std::string path = dir_ + "/" + name;
        std::filesystem::copy_file(qet_test::TestStream(recipe), path);
        return path;
    }
    std::string dir_;
};

TEST_F(ToolSharing, InfoSaysTheIndexIsSharedAndWhyADocumentOfAnotherFileWasRefused) {
    const std::string a = Copy("mpeg2_pal_open", "a.m2v");
    const std::string b = Copy("mpeg2_ntsc", "b.m2v");
    const std::string doc = dir_ + "/a.xml";
    // The document describes a; the runs below offer it first for b, then for a itself.
    ASSERT_EQ(RunTool("index " + Quote(a) + " -o " + Quote(doc)).exitCode, 0);

    ToolRun json = RunTool("info --json --settings " + Quote(doc) + " " + Quote(b));
    // A refused document is not an error: the tool exits with 0 and scans b instead.
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info.at("index_source"), "scanned");
    EXPECT_EQ(info.at("sharing"), "shared");
    // Asserted first, because get<std::string>() would throw on the null that an accepted document
    // gives.
    ASSERT_TRUE(info.at("settings_refused").is_string());
    EXPECT_FALSE(info.at("settings_refused").get<std::string>().empty());

    ToolRun text = RunTool("info --settings " + Quote(doc) + " " + Quote(b));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("settings:   refused: "), std::string::npos) << text.out;

    // Its own document is believed.
    ToolRun own = RunTool("info --json --settings " + Quote(doc) + " " + Quote(a));
    ASSERT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(nlohmann::json::parse(own.out).at("index_source"), "restored");
    EXPECT_TRUE(nlohmann::json::parse(own.out).at("settings_refused").is_null());
}

// qetm2v info on a file whose builder, another process, is stopped: its
// stderr merged into stdout so that the test can wait for the notice.
class ToolOnStoppedBuilder : public ToolSharing {
protected:
    void SetUp() override {
        ToolSharing::SetUp();
        clip_ = Copy("mpeg2_pal_open", "clip.m2v");
        // A builder in the user's own scope, scanning in many small pieces and
        // held before its publication until told: it cannot finish before it
        // is stopped, however late the stop comes.
        builder_ = std::make_unique<qet_test::ChildProcess>(
            std::vector<std::string>{qet_test::HelperProgram("indexer_race"), "/dev/shm", clip_,
                                     std::to_string(std::filesystem::file_size(clip_) / 40 + 1), "steps"});
        ASSERT_TRUE(builder_->Started());
        builder_->Send("go 0");
        ASSERT_EQ(builder_->ReadUntil("looked"), "looked");
        ASSERT_EQ(::kill(builder_->Pid(), SIGSTOP), 0);
        stopped_ = std::chrono::steady_clock::now();
        // The builder's index is the coded one: the tool's default, auto, is another.
        tool_ = std::make_unique<qet_test::ChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c",
            "exec " + Quote(QET_TOOL_PATH) + " info --pulldown coded " + Quote(clip_) + " 2>&1 </dev/null"});
        ASSERT_TRUE(tool_->Started());
    }
    void TearDown() override {
        if (builder_) ::kill(builder_->Pid(), SIGCONT);
        ToolSharing::TearDown();
    }
    std::string Notice() const { return "qetm2v: waiting for process " + std::to_string(builder_->Pid()); }
    // The builder resumes and finishes its own build.
    void ResumeBuilder() {
        ASSERT_EQ(::kill(builder_->Pid(), SIGCONT), 0);
        for (int step = 1; step <= 5; ++step) builder_->Send("next");
        ASSERT_TRUE(builder_->ReadUntil("done "));
        EXPECT_EQ(builder_->Wait(), 0);
    }
    std::string clip_;
    std::unique_ptr<qet_test::ChildProcess> builder_, tool_;
    std::chrono::steady_clock::time_point stopped_;
};

TEST_F(ToolOnStoppedBuilder, TheNoticeNamesTheBuilderAndCtrlCCancels) {
    const auto notice = tool_->ReadUntil("qetm2v: waiting for ");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->rfind(Notice(), 0), 0u) << *notice;
    EXPECT_NE(notice->find("Ctrl-C cancels"), std::string::npos) << *notice;
    ASSERT_EQ(::kill(tool_->Pid(), SIGINT), 0);
    std::vector<std::string> rest;
    EXPECT_FALSE(tool_->ReadUntil("sharing:", &rest));
    const int status = tool_->Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    ASSERT_FALSE(rest.empty());
    EXPECT_NE(rest.back().find("File Open is cancelled"), std::string::npos) << rest.back();
    ResumeBuilder();
}

TEST_F(ToolOnStoppedBuilder, PastTheStallLimitTheToolIndexesAloneAndSaysWhy) {
    const std::string why = "process " + std::to_string(builder_->Pid()) + " has made no progress for 10 s";
    std::vector<std::string> before;
    const auto sharing = tool_->ReadUntil("sharing:", &before);
    ASSERT_TRUE(sharing);
    // The stall limit (10 s), then the private scan of the file: the margin
    // is for a loaded machine (20 s was exceeded at a load of 30 on 15 cores);
    // a wait without end would not get here at all.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_, std::chrono::seconds(60));
    EXPECT_EQ(*sharing, "sharing:    private: shared index unavailable (" + why + ")");
    const auto notice = std::find_if(before.begin(), before.end(),
                                     [&](const std::string& line) { return line.rfind(Notice(), 0) == 0; });
    const auto alone = std::find(before.begin(), before.end(), "qetm2v: " + why + "; indexing the file here alone");
    EXPECT_NE(notice, before.end());
    EXPECT_NE(alone, before.end());
    EXPECT_LT(notice, alone);
    const int status = tool_->Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ResumeBuilder();
}

}  // namespace
