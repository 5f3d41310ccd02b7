// qetm2v index and --settings: the document the tool writes, handed back,
// spares the next opening its scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// These tests check a round trip: the tool scans a clip and writes its index as an XML settings
// document, then later commands read that document and have to give the same answers as a fresh
// scan. The fixture gives each test its own directory with a copy of the clip and a path for the
// document, which does not exist until the test has it written. The tests also separate a document
// that is merely rejected, where the tool falls back to scanning, from one that cannot be read,
// which is an error.
std::string ReadText(const std::string& path) {
    auto bytes = qet_test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    qet_test::WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

class ToolIndex : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qet_test::TempDir();
        // A name the document must escape, and that is not ASCII.
        clip_ = dir_ + "/clip \xC3\xA9 & <1>.m2v";
        std::filesystem::copy_file(qet_test::TestStream("mpeg2_ntsc"), clip_);
        doc_ = dir_ + "/clip.xml";
    }
    void TearDown() override {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_, clip_, doc_;
};

TEST_F(ToolIndex, WritesTheDocumentAsUtf8ToAFileOrStdout) {
    ToolRun toFile = RunTool("index " + Quote(clip_) + " -o " + Quote(doc_));
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(toFile.err, "");
    const std::string document = ReadText(doc_);
    // Only the markup characters turn into entities; the accented letter stays as its two UTF-8
    // bytes C3 A9.
    const std::string escaped = dir_ + "/clip \xC3\xA9 &amp; &lt;1&gt;.m2v";
    EXPECT_EQ(document.rfind("<MediaFileSettingsXML><VideoFileType>25</VideoFileType><VideoFilePath>" + escaped +
                                 "</VideoFilePath><FileSpecific><Duration>",
                             0),
              0u)
        << document.substr(0, 300);
    // The two closing tags are 15 and 23 characters long, so a distance of 38 from the end means
    // that nothing follows them, not even a newline.
    EXPECT_EQ(document.size() - document.rfind("</FileSpecific></MediaFileSettingsXML>"), 38u);

    ToolRun toStdout = RunTool("index " + Quote(clip_));
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_TRUE(toStdout.out == document);
}

TEST_F(ToolIndex, SettingsRestoreTheIndexInEveryCommandThatOpens) {
    ASSERT_EQ(RunTool("index " + Quote(clip_) + " -o " + Quote(doc_)).exitCode, 0);
    // The spaces on both sides let the option be joined in front of FILE or at the end of a
    // command.
    const std::string settings = " --settings " + Quote(doc_) + " ";

    ToolRun scanned = RunTool("info --json " + Quote(clip_));
    ToolRun restored = RunTool("info --json" + settings + Quote(clip_));
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const auto a = nlohmann::json::parse(scanned.out), b = nlohmann::json::parse(restored.out);
    EXPECT_EQ(a.at("index_source"), "scanned");
    EXPECT_EQ(b.at("index_source"), "restored");
    // The document keeps durations and times with six decimals.
    EXPECT_NEAR(b.at("duration_ms").get<double>(), a.at("duration_ms").get<double>(), 5e-7);
    EXPECT_NEAR(b.at("time_base_ms").get<double>(), a.at("time_base_ms").get<double>(), 5e-7);
    EXPECT_EQ(b.at("entry_count"), a.at("entry_count"));
    EXPECT_EQ(b.at("format"), a.at("format"));

    ToolRun entries = RunTool("entries --json " + Quote(clip_));
    ToolRun entriesRestored = RunTool("entries --json" + settings + Quote(clip_));
    ASSERT_EQ(entriesRestored.exitCode, 0) << entriesRestored.err;
    const auto e = nlohmann::json::parse(entries.out), f = nlohmann::json::parse(entriesRestored.out);
    EXPECT_EQ(f.at("seek_table"), e.at("seek_table"));
    ASSERT_EQ(f.at("entries").size(), e.at("entries").size());
    for (std::size_t i = 0; i < e.at("entries").size(); ++i) {
        EXPECT_EQ(f.at("entries")[i].at("offset"), e.at("entries")[i].at("offset"));
        EXPECT_EQ(f.at("entries")[i].at("pts_ms"), e.at("entries")[i].at("pts_ms"));
    }

    ToolRun frames = RunTool("frames " + Quote(clip_) + " --start 1000 --count 20");
    ToolRun framesRestored = RunTool("frames " + Quote(clip_) + " --start 1000 --count 20" + settings);
    ASSERT_EQ(framesRestored.exitCode, 0) << framesRestored.err;
    EXPECT_EQ(framesRestored.out, frames.out);
    // Two empty outputs would be equal as well, so the comparison above needs some output to mean
    // anything.
    EXPECT_FALSE(frames.out.empty());

    // index itself restores, and writes back the same document.
    ToolRun again = RunTool("index" + settings + Quote(clip_));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(again.out == ReadText(doc_));
}

TEST_F(ToolIndex, RejectedDocumentMeansAScan) {
    ASSERT_EQ(RunTool("index " + Quote(clip_) + " -o " + Quote(doc_)).exitCode, 0);
    const std::string declared = dir_ + "/declared.xml";
    // Apart from the XML declaration in front, this is the text that index just wrote, so the
    // declaration alone causes the scan.
    WriteText(declared, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ReadText(doc_));
    const std::string empty = dir_ + "/empty.xml";
    WriteText(empty, "");
    for (const std::string& doc : {declared, empty}) {
        SCOPED_TRACE(doc);
        ToolRun r = RunTool("info --json --settings " + Quote(doc) + " " + Quote(clip_));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out).at("index_source"), "scanned");
    }
}

TEST_F(ToolIndex, ErrorsExitTwoWithTheErrorLine) {
    const std::string missing = dir_ + "/missing.m2v";
    // The messages are compared to the last character, including the system's own error text. A
    // directory given as settings exists but cannot be read as a document, so its text differs
    // from that of a missing file.
    struct Case {
        std::string args;
        std::string err;
    } cases[] = {
        {"index", "qetm2v: index needs exactly one FILE (see qetm2v index --help)\n"},
        {"index " + Quote(missing),
         "qetm2v: " + missing + ": 0x80040303 File access error. (No such file or directory)\n"},
        {"index " + Quote(clip_) + " -o " + Quote(dir_ + "/no/such/dir.xml"),
         "qetm2v: " + dir_ + "/no/such/dir.xml: cannot write the settings document (No such file or directory)\n"},
        {"info " + Quote(clip_) + " --settings", "qetm2v: option --settings needs a value\n"},
        {"info --settings " + Quote(dir_ + "/none.xml") + " " + Quote(clip_),
         "qetm2v: " + dir_ + "/none.xml: cannot read the settings document (No such file or directory)\n"},
        {"frames --settings " + Quote(dir_) + " " + Quote(clip_),
         "qetm2v: " + dir_ + ": cannot read the settings document (Is a directory)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // A failed opening leaves an earlier document alone.
    WriteText(doc_, "earlier");
    // The output file may only be replaced once the input has been opened, or the earlier text
    // would be lost.
    EXPECT_EQ(RunTool("index " + Quote(missing) + " -o " + Quote(doc_)).exitCode, 2);
    EXPECT_EQ(ReadText(doc_), "earlier");
}

}  // namespace
