// Test streams made by real encoders and muxers at test time (ffmpeg's
// mpeg1video and mpeg2video, mjpegtools' mpeg2enc and mplex), cached in the
// build tree, and the paths of the conformance streams.
#pragma once

#include <string>
#include <vector>

namespace qet_test {

// Path of the stream called name, made on first use (see TestStreams.cpp for
// the recipes).  Fails the calling test when the encoder is missing.
std::string TestStream(const std::string& name);

// Every recipe name of an elementary stream.
std::vector<std::string> TestStreamNames();

// Every recipe name of a container (transport, M2TS, program and system
// streams from ffmpeg's and mjpegtools' muxers); TestStream makes them too.
std::vector<std::string> ContainerStreamNames();

// The video elementary stream ffmpeg extracts from a container
// (-map 0:v:N -c copy), made beside it on first use.
std::string FfmpegVideoOf(const std::string& container, int videoIndex = 0);

// Makes path with a shell command that writes "$OUT", unless the file there
// was made by the same command; false when the command fails.
bool MakeCached(const std::string& path, const std::string& command);

// Path of a conformance stream of the corpus, or "" when the corpus is absent.
std::string CorpusStream(const std::string& fileName);

// The one line a test skips with when the corpus is absent: where it was
// looked for, and where the README says how to get it.
std::string CorpusAbsent();

// Skips the calling test with that line when path (from CorpusStream) is "".
#define QET_SKIP_WITHOUT_CORPUS(path) \
    if (!(path).empty()) {            \
    } else                            \
        GTEST_SKIP() << qet_test::CorpusAbsent()

// A fresh empty directory for one test.
std::string TempDir();

// Runs a shell command; returns its exit status.  The output goes to out when given.
int RunCommand(const std::string& command, std::string* out = nullptr);

// Whether this ffmpeg has the encoder (libx264 is optional).
bool FfmpegHasEncoder(const std::string& name);

// ffmpeg -f framemd5 digests of the decoded pictures of a file, in order;
// options go to ffmpeg before the output (e.g. "-autoscale 0").
std::vector<std::string> FrameMd5s(const std::string& path, const std::string& options = "");

std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// The same with the bytes in a string.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
// Writes bytes over the file at path through its own inode (truncated first),
// as an encoder writing to the same name does; with keepTime the file gets
// its old modification time back.
void RewriteInPlace(const std::string& path, const std::vector<unsigned char>& bytes, bool keepTime = false);

}  // namespace qet_test
