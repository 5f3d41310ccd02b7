// Running the built qetm2v as a user would, under a time limit, for the
// Tool*Test programs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestStreams.h"

namespace qet_tool_test {

struct ToolRun {
    int exitCode = -1;  // 124: the time limit hit; above 128: killed by a signal
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// qetm2v ARGS, stdin from /dev/null.  tail is appended to the command line
// after the arguments (e.g. "| ffmpeg ..." or "> file"); env (assignments
// and env(1) options) is the tool's environment beside the test's.
inline ToolRun RunTool(const std::string& args, const std::string& tail = "", int seconds = 120,
                       const std::string& env = "") {
    const std::string dir = qet_test::TempDir();
    const std::string errPath = dir + "/stderr";
    ToolRun r;
    const std::string cmd = "timeout -k 5 " + std::to_string(seconds) + " env " + env + " " + Quote(QET_TOOL_PATH) +
                            " " + args + " 2>" + Quote(errPath) + " </dev/null " + tail;
    r.exitCode = qet_test::RunCommand("bash -c " + Quote("set -o pipefail; " + cmd), &r.out);
    auto err = qet_test::ReadFileBytes(errPath);
    r.err.assign(err.begin(), err.end());
    return r;
}

// Width and height from a PNG's header; {0, 0} when the file is no PNG.
inline std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& path) {
    const std::vector<unsigned char> b = qet_test::ReadFileBytes(path);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 24 || !std::equal(kSignature, kSignature + 8, b.begin()) ||
        std::string(b.begin() + 12, b.begin() + 16) != "IHDR")
        return {0, 0};
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    return {be32(16), be32(20)};
}

// The pictures of an image or video file decoded by ffmpeg to packed RGB24.
inline std::vector<unsigned char> DecodeRgb(const std::string& path, const std::string& extra = "") {
    const std::string raw = qet_test::TempDir() + "/decoded.rgb";
    qet_test::RunCommand("ffmpeg -v error -y -i " + Quote(path) + " " + extra + " -f rawvideo -pix_fmt rgb24 " +
                         Quote(raw) + " 2>&1");
    return qet_test::ReadFileBytes(raw);
}

// The first line of text.
inline std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The last word of each line of `frames` in its md5 format: the digests.
inline std::vector<std::string> Md5Column(const std::string& framesOut) {
    std::vector<std::string> md5s;
    for (std::size_t at = 0; at < framesOut.size();) {
        std::size_t end = framesOut.find('\n', at);
        if (end == std::string::npos) end = framesOut.size();
        const std::string line = framesOut.substr(at, end - at);
        if (!line.empty()) md5s.push_back(line.substr(line.rfind(' ') + 1));
        at = end + 1;
    }
    return md5s;
}

inline int LineCount(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

}  // namespace qet_tool_test
