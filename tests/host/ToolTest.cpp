// The qetm2v tool as a user runs it: exit codes, stdout and the error line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// Runs one program per stream, so a failure is labelled by SCOPED_TRACE with the stream that
// caused it. Empty stderr is part of the contract: a warning beside a correct "yes" fails the
// test.
TEST(ToolTest, AnswersYesForEncodedStreams) {
    for (const char* name : {"mpeg2_pal_open", "mpeg1_cif", "mpeg2enc_mpeg1"}) {
        SCOPED_TRACE(name);
        ToolRun r = RunTool("test " + Quote(qet_test::TestStream(name)));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "yes\n");
        EXPECT_EQ(r.err, "");
    }
    ToolRun sample = RunTool("test " + Quote(std::string(QET_SOURCE_DIR) + "/samples/sample.m2v"));
    EXPECT_EQ(sample.exitCode, 0);
    EXPECT_EQ(sample.out, "yes\n");
}

TEST(ToolTest, AnswersNoForRandomBytes) {
    std::string path = qet_test::TempDir() + "/noise.bin";
    // The fixed seed yields the same 100000 bytes on every run, so the answer cannot change from
    // one run to the next by a chance start code.
    std::mt19937 gen(7);
    std::vector<unsigned char> noise(100000);
    for (auto& b : noise) b = static_cast<unsigned char>(gen());
    qet_test::WriteFileBytes(path, noise);
    ToolRun r = RunTool("test " + Quote(path));
    // A "no" is an answer, not an error: it exits 1 with a silent stderr, while the file errors
    // and usage errors below exit 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "no\n");
    EXPECT_EQ(r.err, "");
}

TEST(ToolTest, FileAccessErrorsExitTwoWithTheErrorLine) {
    std::string dir = qet_test::TempDir();
    std::string fifo = dir + "/fifo";
    // Opening a FIFO for reading normally blocks until a writer comes. A tool that did so would
    // hang until RunTool's 120 s limit and show up as exit code 124 instead of 2.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Each reason starts with a space because it is appended directly to the full stop of the
    // error text.
    struct Case {
        std::string path, reason;
    } cases[] = {
        {dir + "/missing.m2v", " (No such file or directory)"},
        {dir, " (Is a directory)"},
        {fifo, " (not a regular file)"},  // nobody writes to it: refused, not waited on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ToolRun r = RunTool("test " + Quote(c.path));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // Comparing the whole of stderr, final newline included, also rules out a second line.
        EXPECT_EQ(r.err, "qetm2v: " + c.path + ": 0x80040303 File access error." + c.reason + "\n");
    }
}

TEST(ToolTest, FilesTooShortForAStreamAnswerNo) {
    std::string dir = qet_test::TempDir();
    std::string empty = dir + "/empty.m2v";
    std::string shortFile = dir + "/short.m2v";
    qet_test::WriteFileBytes(empty, {});
    // A sequence header start code, then the first three bytes of another start code without its
    // last byte. These seven bytes give "no"; the eight in DashDashEndsOptions, where the second
    // code is complete, give "yes".
    qet_test::WriteFileBytes(shortFile, {0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x01});
    for (const std::string& path : {empty, shortFile}) {
        SCOPED_TRACE(path);
        ToolRun r = RunTool("test " + Quote(path));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "no\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(ToolTest, JsonOutputIsOneObject) {
    std::string path = qet_test::TestStream("mpeg2_pal_open");
    ToolRun r = RunTool("test --json " + Quote(path));
    EXPECT_EQ(r.exitCode, 0);
    // parse throws on anything but white space after the first JSON value, so extra text on stdout
    // fails the test here.
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("file"), path);
    EXPECT_EQ(j.at("is_m2v"), true);
    EXPECT_EQ(j.at("reader_status"), 0);
    // The first release's names, kept for one more.
    EXPECT_EQ(j.at("isM2v"), true);
    EXPECT_EQ(j.at("readerStatus"), 0);

    std::string other = qet_test::TempDir() + "/text.txt";
    qet_test::WriteFileBytes(other, std::vector<unsigned char>(64, 'x'));
    // The option stands after the file this time: both orders must work, and a "no" keeps exit
    // code 1 with JSON output.
    ToolRun no = RunTool("test " + Quote(other) + " --json");
    EXPECT_EQ(no.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(no.out).at("is_m2v"), false);
}

TEST(ToolTest, UsageAndHelp) {
    ToolRun help = RunTool("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("test"), std::string::npos);
    ToolRun testHelp = RunTool("test --help");
    EXPECT_EQ(testHelp.exitCode, 0);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with" and
    // the rest of the help may change freely.
    EXPECT_EQ(testHelp.out.rfind("usage: qetm2v test FILE", 0), 0u);

    struct Case {
        std::string args;
        std::string errStart;
    } cases[] = {
        {"", "usage: qetm2v"},
        {"nosuchcommand", "qetm2v: unknown command 'nosuchcommand'"},
        {"test", "qetm2v: test needs exactly one FILE"},
        {"test a b", "qetm2v: test needs exactly one FILE"},
        {"test --bogus x", "qetm2v: unknown option --bogus"},
    };
    // The arguments reach the shell unquoted, so "test a b" becomes three words and "" none at
    // all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(ToolTest, DashDashEndsOptions) {
    std::string dir = qet_test::TempDir();
    std::string path = dir + "/-odd.m2v";
    qet_test::WriteFileBytes(path, {0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x01, 0xB8});
    // The "--" must be consumed and not counted as a file: two operands would end in the "exactly
    // one FILE" error and exit code 2.
    ToolRun r = RunTool("test -- " + Quote(path));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "yes\n");
}

}  // namespace
