// What qetm2v says about the shared index: whether it was shared, why a
// settings document was refused, and whom an opening waits on when another
// process's build stands still.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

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

TEST_F(ToolSharing, WaitingOnAStoppedBuilderNamesItAndCtrlCCancels) {
    const std::string clip = Copy("mpeg2_pal_open", "clip.m2v");
    // A builder in the user's own scope, scanning in many small pieces.
    qet_test::ChildProcess builder({qet_test::HelperProgram("indexer_race"), "/dev/shm", clip,
                                    std::to_string(std::filesystem::file_size(clip) / 40 + 1), "hold"});
    ASSERT_TRUE(builder.Started());
    builder.Send("go 0");
    // Stopping the builder before it has answered could freeze it too early for the tool to find a
    // build to wait on.
    ASSERT_EQ(builder.ReadUntil("looked"), "looked");
    // SIGSTOP cannot be caught and leaves the process alive under its pid, so the build stands
    // still without ending.
    ASSERT_EQ(::kill(builder.Pid(), SIGSTOP), 0);
    // Ctrl-C after 6 s: the notice comes after 2 s without progress, however
    // slowly the tool starts on a loaded machine.
    const ToolRun interrupted = [&] {
        // RunTool does not fit here: its timeout sends SIGTERM and reports 124. This one sends
        // SIGINT and, with --preserve-status, passes on the tool's own exit status.
        const std::string cmd = "timeout --preserve-status -s INT 6 " + Quote(QET_TOOL_PATH) + " info " + Quote(clip);
        ToolRun run;
        const std::string errPath = dir_ + "/stderr";
        // Quoted twice: errPath for the inner shell, then the whole command as the single argument
        // of bash -c.
        run.exitCode = qet_test::RunCommand("bash -c " + Quote(cmd + " 2>" + Quote(errPath) + " </dev/null"), &run.out);
        auto err = qet_test::ReadFileBytes(errPath);
        run.err.assign(err.begin(), err.end());
        return run;
    }();
    ::kill(builder.Pid(), SIGCONT);
    // 130 is 128 + 2, the shell's usual status for SIGINT. These checks do not stop the test, so
    // the builder is still waited for below.
    EXPECT_EQ(interrupted.exitCode, 130) << interrupted.err;
    EXPECT_NE(interrupted.err.find("waiting for process " + std::to_string(builder.Pid())), std::string::npos)
        << interrupted.err;
    EXPECT_NE(interrupted.err.find("Ctrl-C cancels"), std::string::npos) << interrupted.err;
    // Once continued, the builder must finish its work and exit with 0: cancelling the waiting
    // tool leaves it unharmed.
    ASSERT_TRUE(builder.ReadUntil("done "));
    EXPECT_EQ(builder.Wait(), 0);
}

}  // namespace
