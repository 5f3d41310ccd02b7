// Each recipe demuxed whole against ffmpeg's extraction of its video: the
// same bytes, runs that cover them exactly and each name a packet or pack of
// the file that holds its bytes, and the PES time stamps ffprobe reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "tests/demux/DemuxTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace QETDemux;
using namespace qet_demux_test;

// The video payload of the transport packet at `at`: after the adaptation
// field, and after the PES header in a unit start.
Bytes TransportPayload(const Bytes& file, std::size_t at, std::size_t prefix, std::uint32_t pid) {
    const std::uint8_t* p = file.data() + at + prefix;
    if (at + prefix + 188 > file.size() || p[0] != 0x47 || std::uint32_t((p[1] & 0x1F) << 8 | p[2]) != pid) return {};
    std::size_t start = (p[3] & 0x20) ? 5 + p[4] : 4;
    if ((p[1] & 0x40) && start + 9 <= 188) start += 9 + p[start + 8];
    return start < 188 ? Bytes(p + start, p + 188) : Bytes();
}

// The payloads of the video PES packets of the pack at `at` (or of the PES
// there), up to the next pack header.
Bytes PackPayload(const Bytes& file, std::size_t at, std::uint8_t streamId) {
    Bytes out;
    std::size_t i = at;
    if (file[i + 3] == 0xBA) i += (file[i + 4] & 0xC0) == 0x40 ? 14 + (file[i + 13] & 7) : 12;
    while (i + 6 <= file.size() && file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 1 && file[i + 3] != 0xBA) {
        if (file[i + 3] == 0xB9) break;
        const std::size_t end = i + 6 + (std::size_t(file[i + 4]) << 8 | file[i + 5]);
        if (file[i + 3] == streamId) {
            std::size_t h = i + 6;
            if ((file[h] & 0xC0) == 0x80) {
                h += 3 + file[h + 2];
            } else {
                while (file[h] == 0xFF) ++h;
                if ((file[h] & 0xC0) == 0x40) h += 2;
                h += (file[h] & 0xF0) == 0x30 ? 10 : (file[h] & 0xF0) == 0x20 ? 5 : 1;
            }
            out.insert(out.end(), file.begin() + std::ptrdiff_t(h), file.begin() + std::ptrdiff_t(end));
        }
        i = end;
    }
    return out;
}

class DemuxOracle : public ::testing::TestWithParam<std::string> {};

TEST_P(DemuxOracle, SameBytesAsFfmpegAndRunsThatMapEachByteToItsPacket) {
    const std::string path = qet_test::TestStream(GetParam());
    const Bytes file = qet_test::ReadFileBytes(path);
    const ContainerReport report = ProbeBytes(file);
    ASSERT_GE(report.video, 0) << report.Describe();
    const VideoSelection selection = report.Selection();
    const Demuxed d = Demux(selection, file, {}, std::size_t(report.firstPacket));

    const Bytes want = qet_test::ReadFileBytes(qet_test::FfmpegVideoOf(path));
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(d.es.bytes.size(), want.size());
    const auto diff = std::mismatch(d.es.bytes.begin(), d.es.bytes.end(), want.begin());
    EXPECT_TRUE(diff.first == d.es.bytes.end()) << "first differing byte at " << (diff.first - d.es.bytes.begin());

    // A clean file: nothing to count but the zero bytes that end VCD sectors.
    EXPECT_EQ(d.counters.continuityErrors + d.counters.syncLosses + d.counters.scrambledPackets + d.counters.pesErrors +
                  d.counters.truncatedPackets + d.counters.transportErrors,
              0u);
    EXPECT_EQ(d.counters.skippedBytes > 0, GetParam() == "vcd");

    // The runs cover the bytes in order, and each packet's (pack's) runs are
    // exactly its payload.
    std::uint64_t es = 0;
    std::map<std::uint64_t, Bytes> byPacket;
    for (const PayloadRun& run : d.es.runs) {
        ASSERT_EQ(run.esOffset, es);
        ASSERT_GT(run.length, 0u);
        ASSERT_LT(run.packetOffset, file.size());
        Bytes& bytes = byPacket[run.packetOffset];
        bytes.insert(bytes.end(), d.es.bytes.begin() + std::ptrdiff_t(es),
                     d.es.bytes.begin() + std::ptrdiff_t(es + run.length));
        es += run.length;
    }
    EXPECT_EQ(es, d.es.bytes.size());
    const std::size_t packetSize = PacketSize(selection.kind);
    for (const auto& [offset, bytes] : byPacket) {
        const Bytes there = IsTransport(selection.kind)
                                ? TransportPayload(file, std::size_t(offset), packetSize - 188, selection.streamId)
                                : PackPayload(file, std::size_t(offset), std::uint8_t(selection.streamId));
        ASSERT_EQ(there, bytes) << "packet at " << offset;
        if (packetSize) {
            EXPECT_EQ(offset % packetSize, 0u);
        }
    }
}

TEST_P(DemuxOracle, TimeStampsOfPesStartsAreFfprobes) {
    const std::string path = qet_test::TestStream(GetParam());
    const Bytes file = qet_test::ReadFileBytes(path);
    const ContainerReport report = ProbeBytes(file);
    const Demuxed d = Demux(report.Selection(), file, {}, std::size_t(report.firstPacket));
    std::vector<std::uint64_t> ours;
    std::size_t starts = 0;
    for (const PayloadRun& run : d.es.runs) {
        starts += run.pesStart;
        if (run.pesStart && run.hasPts) ours.push_back(run.pts);
        EXPECT_TRUE(run.pesStart || !run.hasPts);
    }
    ASSERT_FALSE(ours.empty());
    const std::vector<std::uint64_t> theirs = FfprobeVideoPts(path);
    if (GetParam() == "mplex_dvd") {
        // mplex stamps only some PES packets; ffprobe adds the times it
        // works out for the pictures between.
        for (std::uint64_t pts : ours) EXPECT_NE(std::find(theirs.begin(), theirs.end(), pts), theirs.end()) << pts;
        EXPECT_LT(ours.size(), theirs.size());
    } else {
        EXPECT_EQ(ours, theirs);
    }
    // Program streams begin a run at each PES; transport streams at each unit start.
    if (IsTransport(report.kind)) {
        EXPECT_LT(starts, d.es.runs.size());
    } else {
        EXPECT_EQ(starts, d.es.runs.size());
    }
}

TEST(DemuxOracleSecondProgram, TheVideoAskedForIsFfmpegsSecondVideo) {
    const std::string path = qet_test::TestStream("ts_two_programs");
    const Bytes file = qet_test::ReadFileBytes(path);
    const ContainerReport report = ProbeBytes(file, 0x102);
    ASSERT_EQ(report.Selection().streamId, 0x102u);
    const Demuxed d = Demux(report.Selection(), file);
    const Bytes want = qet_test::ReadFileBytes(qet_test::FfmpegVideoOf(path, 1));
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(d.es.bytes == want) << d.es.bytes.size() << " bytes, ffmpeg " << want.size();
    EXPECT_NE(want, qet_test::ReadFileBytes(qet_test::FfmpegVideoOf(path)));
}

INSTANTIATE_TEST_SUITE_P(Recipes, DemuxOracle, ::testing::ValuesIn(MpegVideoContainers()),
                         [](const auto& info) { return info.param; });

}  // namespace
