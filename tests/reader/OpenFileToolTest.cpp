// The qetm2v subcommands built on OpenFile: info and entries, their JSON, the
// progress bar and Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/indexer/CIndexerTestSupport.h"

namespace {

// A namespace-scope string, built before main runs, so the forked child further down only reads it
// to start the tool.
const std::string kTool = std::string(QET_BINARY_DIR) + "/tools/qetm2v";

// Gives each test a temporary directory of its own for the streams it makes, removed with all its
// contents afterwards.
class OpenFileTool : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so an unbuilt tool shows
        // up as this message and not as a puzzling JSON or exit status mismatch.
        if (!std::filesystem::exists(kTool)) GTEST_FAIL() << "build the qetm2v tool first: " << kTool;
        dir_ = qet_test::TempDir();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // copy_file without options throws if the target exists, so a test can copy a given recipe
    // only once into its directory.
    std::string CopyOf(const std::string& recipe) {
        const std::string target = dir_ + "/" + recipe + ".m2v";
        std::filesystem::copy_file(qet_test::TestStream(recipe), target);
        return target;
    }
    // The arguments go through the shell, so callers put quotes around paths. Standard error is
    // dropped to keep messages out of the text that is parsed.
    nlohmann::json RunJson(const std::string& args, int* status) {
        std::string out;
        *status = qet_test::RunCommand("'" + kTool + "' " + args + " 2>/dev/null", &out);
        // The last argument turns exceptions off: bad or empty output gives a discarded value, for
        // which is_object() is false, and the tests assert on that before reading fields.
        return nlohmann::json::parse(out, nullptr, false);
    }
    std::string dir_;
};

TEST_F(OpenFileTool, InfoJsonReportsTheScannedIndex) {
    const std::string path = CopyOf("mpeg2_ntsc");
    const auto want = indexer_test::ReferenceIndex(path);
    int status = -1;
    const nlohmann::json info = RunJson("info '" + path + "' --json", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(info.is_object()) << info;
    EXPECT_EQ(info["file"], path);
    // Durations and times are compared exactly, so the tool must print doubles with enough digits
    // to read back as the same value.
    EXPECT_EQ(info["duration_ms"].get<double>(), want.duration);
    EXPECT_EQ(info["time_base_ms"].get<double>(), want.pts[0]);
    EXPECT_EQ(info["entry_count"].get<long>(), static_cast<long>(want.pts.Length()));
    EXPECT_EQ(info["index_source"], "scanned");
    EXPECT_GT(info["open_ms"].get<double>(), 0.0);
}

TEST_F(OpenFileTool, EntriesJsonListsTheIndexAsHeld) {
    const std::string path = CopyOf("mpeg2_film");
    const auto want = indexer_test::ReferenceIndex(path);
    int status = -1;
    const nlohmann::json doc = RunJson("entries '" + path + "' --json", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(doc.is_object()) << doc;
    const double timeBase = doc["time_base_ms"].get<double>();
    EXPECT_EQ(timeBase, want.pts[0]);
    EXPECT_EQ(doc["duration_ms"].get<double>(), want.duration);
    const auto& entries = doc["entries"];
    // The sizes must agree before the loop, which indexes the JSON array by positions taken from
    // the reference.
    ASSERT_EQ(entries.size(), want.pts.Length());
    for (std::uint32_t i = 0; i < want.pts.Length(); ++i) {
        EXPECT_EQ(entries[i]["offset"].get<long long>(), want.offsets[i]);
        EXPECT_EQ(entries[i]["pts_ms"].get<double>(), want.pts[i]);
        // Times count from the time base, which is the PTS of entry 0, so the first entry has time
        // 0 while its pts_ms keeps the value from the stream.
        EXPECT_EQ(entries[i]["time_ms"].get<double>(), want.pts[i] - timeBase);
    }
    const auto& seek = doc["seek_table"];
    ASSERT_EQ(seek.size(), want.seek.Length());
    for (std::uint32_t i = 0; i < want.seek.Length(); ++i) EXPECT_EQ(seek[i].get<long long>(), want.seek[i]);
}

TEST_F(OpenFileTool, MissingFileIsAFileAccessError) {
    std::string err;
    // Both output streams land in err, so the exact comparison below also proves that nothing else
    // is printed on standard output.
    const int status = qet_test::RunCommand("'" + kTool + "' info '" + dir_ + "/none.m2v' 2>&1", &err);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "qetm2v: " + dir_ + "/none.m2v: 0x80040303 File access error. (No such file or directory)\n");
}

TEST_F(OpenFileTool, CtrlCDuringTheScanCancelsWithExit130) {
    // Enough 52,428,800-byte pieces, with pauses, for the opening to poll a while.
    const std::string piece = qet_test::TestStream("mpeg2_pal_open");
    const std::string path = dir_ + "/long.m2v";
    {
        std::ofstream out(path, std::ios::binary);
        const auto bytes = qet_test::ReadFileBytes(piece);
        // The stream is appended whole until the file holds at least 5 * 52,428,800 = 262,144,000
        // bytes; the last copy may run past that.
        while (out.tellp() < std::streampos(5LL * 52428800))
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int err[2];
    // Close-on-exec keeps both pipe ends out of the tool, while the copy that dup2 puts on
    // descriptor 2 lacks the flag and survives the exec.
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], 2);
        // The tool scans without pauses unless asked: pauses keep it polling.
        ::execl(kTool.c_str(), kTool.c_str(), "info", path.c_str(), "--progress", "--scan-pause", "300",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(err[1]);
    std::string text;
    bool interrupted = false;
    // Ends at end of file, which comes when the child exits, because the parent has already closed
    // its own write end. A minute without output ends it too.
    for (;;) {
        struct pollfd p {
            err[0], POLLIN, 0
        };
        if (::poll(&p, 1, 60000) <= 0) break;
        char chunk[512];
        const ssize_t n = ::read(err[0], chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        // The search covers all the text so far because one read may end in the middle of the
        // bar's label. The flag makes sure the signal is sent once.
        if (!interrupted && text.find("indexing [") != std::string::npos) {
            ::kill(pid, SIGINT);
            interrupted = true;
        }
    }
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(interrupted) << "no progress bar was drawn: " << text;
    EXPECT_NE(text.find("MB/s"), std::string::npos) << text;
    // The tool must catch the signal and exit by itself; a process killed by SIGINT would fail
    // here. 130 is the shell convention of 128 plus signal number 2.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(text.find("qetm2v: " + path + ": 0x8004030E File Open is cancelled"), std::string::npos) << text;
}

}  // namespace
