// How much of the file each command reads, counted by strace: the opening's
// scan reads it once and brings the facts with the index, so info and
// keyframes read it about once, and timecodes, which times the pictures from
// their headers, about twice; nothing decodes or reads it again for facts.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::Quote;

// Bytes that read and pread64 returned on descriptors opened for path, in an
// strace -f log.  A call cut by another thread's is resumed on its own line.
std::uint64_t BytesReadOf(const std::string& log, const std::string& path) {
    std::istringstream in(log);
    std::set<long> fileFds;
    std::map<long, long> pendingRead;   // pid -> fd of an unfinished read
    std::map<long, bool> pendingOpen;   // pid -> whether its unfinished openat is of path
    std::map<long, long> pendingClose;  // pid -> fd of an unfinished close
    std::uint64_t total = 0;
    // The call's result: the number after its last " = " (what the call
    // passed may hold the same characters), followed by nothing or a space.
    const auto returned = [](const std::string& rest, long* value) {
        const std::size_t at = rest.rfind(" = ");
        if (at == std::string::npos) return false;
        std::size_t end = at + 3 + (rest.compare(at + 3, 1, "-") == 0 ? 1 : 0);
        const std::size_t digits = end;
        while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
        if (end == digits || (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end])))) return false;
        *value = std::stol(rest.substr(at + 3, end - at - 3));
        return true;
    };
    for (std::string text; std::getline(in, text);) {
        // "PID  call(...) = result", as strace -f writes each line.
        std::size_t pidEnd = 0;
        while (pidEnd < text.size() && std::isdigit(static_cast<unsigned char>(text[pidEnd]))) ++pidEnd;
        std::size_t restAt = pidEnd;
        while (restAt < text.size() && std::isspace(static_cast<unsigned char>(text[restAt]))) ++restAt;
        if (pidEnd == 0 || restAt == pidEnd) continue;
        const long pid = std::stol(text.substr(0, pidEnd));
        const std::string rest = text.substr(restAt);
        long value = 0;
        const bool unfinished = rest.find("<unfinished ...>") != std::string::npos;
        if (rest.rfind("openat(", 0) == 0) {
            const bool ofPath = rest.find("\"" + path + "\"") != std::string::npos;
            if (unfinished)
                pendingOpen[pid] = ofPath;
            else if (ofPath && returned(rest, &value) && value >= 0)
                fileFds.insert(value);
        } else if (rest.rfind("<... openat resumed>", 0) == 0) {
            if (pendingOpen[pid] && returned(rest, &value) && value >= 0) fileFds.insert(value);
        } else if (rest.rfind("close(", 0) == 0) {
            const long fd = std::stol(rest.substr(6));
            if (unfinished)
                pendingClose[pid] = fd;
            else
                fileFds.erase(fd);
        } else if (rest.rfind("<... close resumed>", 0) == 0) {
            fileFds.erase(pendingClose[pid]);
        } else if (rest.rfind("read(", 0) == 0 || rest.rfind("pread64(", 0) == 0) {
            const long fd = std::stol(rest.substr(rest.find('(') + 1));
            if (unfinished)
                pendingRead[pid] = fd;
            else if (fileFds.count(fd) && returned(rest, &value) && value > 0)
                total += static_cast<std::uint64_t>(value);
        } else if (rest.rfind("<... read resumed>", 0) == 0 || rest.rfind("<... pread64 resumed>", 0) == 0) {
            if (fileFds.count(pendingRead[pid]) && returned(rest, &value) && value > 0)
                total += static_cast<std::uint64_t>(value);
        }
    }
    return total;
}

TEST(ToolFileReads, EachCommandReadsTheFileAsOftenAsItsWorkNeeds) {
    if (qet_test::RunCommand("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    // A test stream 24 times over (16 MB): what is read besides whole passes
    // stays a small share of it.
    std::vector<unsigned char> bytes;
    const std::vector<unsigned char> one = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown"));
    for (int i = 0; i < 24; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
    const std::string dir = qet_test::TempDir();
    const std::string file = dir + "/clip.m2v";
    qet_test::WriteFileBytes(file, bytes);
    const double size = static_cast<double>(bytes.size());
    // Besides whole passes, the opening and the format's facts read the
    // head of the file: the probe, the first picture, the sequence header.
    constexpr double kHeadReads = 4 << 20;
    const std::string cache = "QETM2V_NO_CACHE= QETM2V_CACHE_DIR=" + Quote(dir + "/cache") + " ";
    struct Case {
        std::string args;
        std::string env;  // before the command; the cache is off unless it names one
        double passes;    // over the whole file
    } cases[] = {
        {"info --no-cache", "", 1},
        {"info --json --no-cache", "", 1},
        {"keyframes --no-cache", "", 1},
        {"keyframes --format ffms2 --no-cache", "", 1},
        {"entries --no-cache", "", 1},
        // The scan, then the pictures' headers.
        {"timecodes --no-cache -o " + Quote(dir + "/tc.txt"), "", 2},
        // Keeping the index (with its facts) in the cache adds no pass.
        {"info", cache, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env + c.args);
        const std::string log = dir + "/strace.log";
        // LeakSanitizer cannot run under ptrace (it fails the tool in the
        // sanitizer build); nothing else of the tool differs under it.
        const std::string cmd =
            c.env + "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat,read,pread64,close -o " + Quote(log) +
            " " + Quote(QET_TOOL_PATH) + " " + c.args + " " + Quote(file) + " >/dev/null";
        ASSERT_EQ(qet_test::RunCommand(cmd + " 2>&1"), 0) << cmd;
        const std::vector<unsigned char> text = qet_test::ReadFileBytes(log);
        const double read = static_cast<double>(BytesReadOf(std::string(text.begin(), text.end()), file));
        EXPECT_GE(read, size) << "the scan reads the whole file";
        EXPECT_LE(read, c.passes * size + kHeadReads) << read / size << " times the file";
        std::filesystem::remove(log);
    }
}

}  // namespace
