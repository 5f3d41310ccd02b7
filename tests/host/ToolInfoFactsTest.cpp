// qetm2v info's stream facts against ffprobe's: the exact frame rate, the
// sample and display aspect, the field order and the sequence header's bit
// rate, and the file's average bit rate named apart from it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>

#include "tests/host/ToolRunner.h"
#include "tests/support/MuxedStreams.h"
#include "tests/support/TestStreams.h"

namespace {

using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// Checks the tool's JSON and text reports against values obtained independently from ffmpeg's
// programs. FfprobeVideo supplies the frame rate, aspects and field order, and TracedBitRate the
// raw bit rate fields of the sequence header. The first test takes each stream through both
// sources, then looks for the same facts in the text line that InfoVideoLine cuts out. The second
// compares a bare stream with the same video muxed beside audio, where the rate of the file and
// that of the video part ways.
nlohmann::json FfprobeVideo(const std::string& path) {
    std::string out;
    qet_test::RunCommand("ffprobe -v error -select_streams v:0 -show_streams -of json " + Quote(path), &out);
    return nlohmann::json::parse(out).at("streams").at(0);
}

// bit_rate_value and bit_rate_extension (0 in MPEG-1) of the first sequence
// header; -1 when ffmpeg shows none.
std::pair<long long, long long> TracedBitRate(const std::string& path) {
    std::string out;
    // The trace is written to stderr, hence 2>&1 before the pipe. grep stops after two matches,
    // the value and the extension of the first header, so repeated headers further on are not
    // read.
    qet_test::RunCommand("ffmpeg -v verbose -i " + Quote(path) +
                             " -map 0:v:0 -c copy -bsf:v trace_headers -f null - 2>&1 | grep -m 2 ' bit_rate_'",
                         &out);
    long long value = -1, extension = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // The number follows the last equals sign of the trace line, and stoll skips the blanks
        // before it.
        const long long n = std::stoll(line.substr(line.rfind('=') + 1));
        // The first value found is kept, a later one cannot overwrite it.
        if (line.find("bit_rate_value") != std::string::npos && value < 0)
            value = n;
        else if (line.find("bit_rate_extension") != std::string::npos)
            extension = n;
    }
    return {value, extension};
}

std::string InfoVideoLine(const std::string& text) {
    const std::size_t at = text.find("\nvideo:");
    // With no closing newline, find gives npos and the length becomes huge, which substr cuts at
    // the end of the text. With no video line the result is empty, and the searches in it fail.
    return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// An MPEG-2 stream whose sequence header states its maximum rate (ffmpeg
// writes one when given -maxrate), made here so that the check has one
// without the conformance corpus.
std::string CappedStream() {
    // A static local is initialised once, so ffmpeg encodes the stream on the first call and later
    // calls reuse the path.
    static const std::string path = [] {
        const std::string out = qet_test::TempDir() + "/capped.m2v";
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns a string.
        EXPECT_EQ(qet_test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -t 2 -c:v "
                                       "mpeg2video -g 12 -bf 2 -b:v 1500k -maxrate 2M -bufsize 1M -f mpeg2video " +
                                       Quote(out) + " 2>&1"),
                  0);
        return out;
    }();
    return path;
}

// Rounds to the nearest thousand: 1500400 gives 1500 kb/s and 1500500 gives 1501 kb/s.
std::string Kbps(long long bitsPerSecond) { return std::to_string((bitsPerSecond + 500) / 1000) + " kb/s"; }

TEST(ToolInfoFacts, RatesAspectsFieldOrderAndBitRatesAreFfprobes) {
    // Translates ffprobe's names into the tool's. at() throws for a name not listed, so an
    // unforeseen order fails the test and is not skipped.
    const std::map<std::string, std::string> order = {
        {"tt", "tff"}, {"bb", "bff"}, {"progressive", "progressive"}, {"unknown", "progressive"}};
    int maxima = 0;
    for (const std::string& name :
         {std::string("mpeg2_pal_wide"), std::string("mpeg2_ntsc"), std::string("mpeg2_interlaced"),
          std::string("mpeg2_422"), std::string("mpeg1_cif"), std::string("mpeg2enc_pal"),
          std::string("mpeg2enc_mpeg1"), std::string("capped"), std::string("conf-tek7-422-smallslices.m2v"),
          std::string("conf-compcore-ccm1.m1v")}) {
        SCOPED_TRACE(name);
        const std::string path = name == "capped"              ? CappedStream()
                                 : name.rfind("conf-", 0) == 0 ? qet_test::CorpusStream(name)
                                                               : qet_test::TestStream(name);
        // A conformance stream that is not installed has an empty path and is passed over, the
        // rest of the list still runs.
        if (path.empty()) continue;
        const nlohmann::json probe = FfprobeVideo(path);
        const ToolRun run = RunTool("info --json --pulldown coded " + Quote(path));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const nlohmann::json info = nlohmann::json::parse(run.out);
        const nlohmann::json& f = info.at("format");

        const std::string rate = probe.at("r_frame_rate");
        // stol stops at the slash: "30000/1001" yields 30000, and the part after the slash yields
        // 1001.
        const long num = std::stol(rate), den = std::stol(rate.substr(rate.find('/') + 1));
        EXPECT_EQ(f.at("frame_rate_exact"), nlohmann::json({{"num", num}, {"den", den}}));
        EXPECT_EQ(f.at("frame_rate_num"), num);
        EXPECT_EQ(f.at("frame_rate_den"), den);
        EXPECT_DOUBLE_EQ(f.at("frame_rate").get<double>(), static_cast<double>(num) / den);
        EXPECT_EQ(f.at("sample_aspect"), probe.at("sample_aspect_ratio"));
        EXPECT_EQ(f.at("display_aspect"), probe.at("display_aspect_ratio"));
        // ffprobe may leave the field out altogether, which is treated like "unknown" and so
        // expected as progressive.
        EXPECT_EQ(f.at("field_order"), order.at(probe.value("field_order", "unknown")));

        // The header's own fields as ffmpeg's trace_headers reads them (MPEG-2),
        // or ffprobe's rate (MPEG-1, which trace_headers does not read); all
        // ones states no maximum.
        auto [value, extension] = TracedBitRate(path);
        if (f.at("codec") == "mpeg1video") {
            ASSERT_TRUE(probe.contains("bit_rate"));
            // The header counts in units of 400 bits per second, so ffprobe's rate is divided down
            // to the same unit as the traced value.
            value = std::stoll(probe.at("bit_rate").get<std::string>()) / 400;
        }
        ASSERT_GE(value, 0);
        // 0x3FFFF is the 18-bit value field with all bits set.
        if (value == 0x3FFFF && extension == 0) {
            EXPECT_TRUE(f.at("max_bitrate").is_null()) << f.at("max_bitrate");
        } else {
            // The extension supplies the bits above the 18 of the value. A value of 5000 with
            // extension 0 gives 5000 * 400 = 2000000 bits per second, and an extension of 1 would
            // add 262144 units.
            EXPECT_EQ(f.at("max_bitrate"), (extension << 18 | value) * 400);
            ++maxima;
        }
        // Where ffprobe gives a rate (constant rate streams), it is that one.
        if (probe.contains("bit_rate") && !f.at("max_bitrate").is_null()) {
            EXPECT_EQ(f.at("max_bitrate"), std::stoll(probe.at("bit_rate").get<std::string>()));
        }
        // Bytes times 8 are bits, and times 1000 turns milliseconds into seconds: 500000 bytes
        // over 2000 ms make 2000000 bits per second.
        const double bits =
            static_cast<double>(std::filesystem::file_size(path)) * 8000.0 / info.at("duration_ms").get<double>();
        EXPECT_NEAR(f.at("file_bitrate").get<double>(), bits, 1.0);
        // Both keys must carry the average of the file, never the header's maximum.
        EXPECT_EQ(f.at("bitrate"), f.at("file_bitrate"));

        const ToolRun text = RunTool("info --pulldown coded " + Quote(path));
        ASSERT_EQ(text.exitCode, 0) << text.err;
        const std::string line = InfoVideoLine(text.out);
        const std::string sar = probe.at("sample_aspect_ratio"), dar = probe.at("display_aspect_ratio");
        // The commas around the text make sure that whole fields are matched, not the beginning of
        // a longer ratio.
        EXPECT_NE(line.find(", SAR " + sar + " DAR " + dar + ", "), std::string::npos) << line;
        EXPECT_NE(line.find(" fps (" + rate + "), "), std::string::npos) << line;
        // Only a stated maximum is looked for in the text.
        if (!f.at("max_bitrate").is_null()) {
            EXPECT_NE(line.find(", max " + Kbps(f.at("max_bitrate").get<long long>()) + ", "), std::string::npos)
                << line;
        }
        EXPECT_NE(line.find(", file " + Kbps(f.at("file_bitrate").get<long long>()) + " average"), std::string::npos)
            << line;
        // Interlaced describes the sequence and field_order its pictures, so an interlaced stream
        // can report a progressive order, which the text words separately.
        const std::string scan = f.at("interlaced").get<bool>()
                                     ? (f.at("field_order") == "tff"   ? "interlaced (top first)"
                                        : f.at("field_order") == "bff" ? "interlaced (bottom first)"
                                                                       : "interlaced (first picture progressive)")
                                     : "progressive";
        EXPECT_NE(line.find(", " + scan + ", "), std::string::npos) << line;
    }
    // Guards against a loop that passes because nearly every stream took the branch without a
    // maximum.
    EXPECT_GE(maxima, 3) << "too few streams that state a maximum";
}

TEST(ToolInfoFacts, AContainersFileRateHoldsItsOtherStreamsAndItsMaximumIsNotGuessed) {
    const std::string bare = qet_test::TestStream("mpeg2enc_pal");
    const std::string ts = qet_test::Muxed({"facts_ts", "mpeg2enc_pal", "mpegts", "ts", "mp2"});
    // The exit status is not looked at here, but parse throws if the run printed no JSON.
    const nlohmann::json b = nlohmann::json::parse(RunTool("info --json " + Quote(bare)).out).at("format");
    const ToolRun run = RunTool("info --json " + Quote(ts));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json info = nlohmann::json::parse(run.out);
    const nlohmann::json& c = info.at("format");
    EXPECT_TRUE(b.at("max_bitrate").is_number());
    // The bare file states a maximum for the same video, yet in the container the field has to be
    // null.
    EXPECT_TRUE(c.at("max_bitrate").is_null());
    // The muxed video's pictures, as the scan counted them, are the bare stream's.
    EXPECT_EQ(c.at("field_order"), b.at("field_order"));
    // Two nulls would satisfy the comparison above, so the value must also be present.
    EXPECT_FALSE(c.at("field_order").is_null());
    const double bits =
        static_cast<double>(std::filesystem::file_size(ts)) * 8000.0 / info.at("duration_ms").get<double>();
    // The size is that of the whole container, so the expected rate includes everything muxed into
    // it.
    EXPECT_NEAR(c.at("file_bitrate").get<double>(), bits, 1.0);
    // Packets, headers and the audio beside the video.
    EXPECT_GT(c.at("file_bitrate").get<double>(), b.at("file_bitrate").get<double>());
}

}  // namespace
