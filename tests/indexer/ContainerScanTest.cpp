// Scanning a container: the index does not depend on where the pieces are cut
// (inside a packet, a PES header or a pack), it is the index of the video
// stream ffmpeg extracts (same times, picture numbers, entry count and facts), and
// each entry's offset is a packet from which the demuxer, restarted there,
// gives the stream from the entry's sequence header on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "demux/Demuxer.h"
#include "indexer/FileScanner.h"
#include "tests/support/MuxedStreams.h"
#include "tests/support/TestStreams.h"

namespace NM2VIndexer {
namespace {

using Bytes = std::vector<unsigned char>;

struct Tables {
    std::vector<std::int64_t> offsets;
    std::vector<double> pts;
    std::vector<std::int64_t> numbers;
    StreamFacts facts;
    QETDemux::DemuxCounters counters;
    bool operator==(const Tables&) const = default;
};

Tables Scan(const Bytes& bytes, const QETDemux::VideoSelection& selection, const std::vector<std::size_t>& cuts) {
    CPieceScanner scanner;
    scanner.SetContainer(selection);
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t end = i < cuts.size() ? cuts[i] : bytes.size();
        EXPECT_TRUE(scanner.ScanPiece(bytes.data() + begin, static_cast<std::uint32_t>(end - begin), begin));
        begin = end;
    }
    EXPECT_TRUE(scanner.Finish());
    Tables t;
    const ScanState& s = scanner.State();
    for (std::uint32_t i = 0; i < s.offsetTable.Length(); ++i) t.offsets.push_back(s.offsetTable[i]);
    for (std::uint32_t i = 0; i < s.ptsTable.Length(); ++i) t.pts.push_back(s.ptsTable[i]);
    for (std::uint32_t i = 0; i < s.pictureNumbers.Length(); ++i) t.numbers.push_back(s.pictureNumbers[i]);
    EXPECT_TRUE(s.factsKnown);
    t.facts = s.facts;
    if (const QETDemux::DemuxCounters* counters = scanner.DemuxCounters()) t.counters = *counters;
    return t;
}

struct Case {
    qet_test::MuxRecipe mux;
    QETDemux::VideoSelection selection;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.mux.name; }

// Piece cuts change nothing, the index is that of es (the container's
// video stream, scanned bare), and each entry's packet restarts the demuxer
// at the entry's sequence header.
void ExpectTheIndexOf(const Bytes& es, const Bytes& bytes, const QETDemux::VideoSelection& selection) {
    const Tables whole = Scan(bytes, selection, {});
    ASSERT_GT(whole.offsets.size(), 2u);

    // Cuts at every small step near the start (inside the first packets and
    // headers), then at random places, then pieces of odd sizes.
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < std::min<std::size_t>(bytes.size(), 3000); at += 1) cuts.push_back(at);
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> step(1, 5000);
    for (std::size_t at = 3000; at < bytes.size(); at += step(rng)) cuts.push_back(at);
    EXPECT_EQ(Scan(bytes, selection, cuts), whole);
    std::vector<std::size_t> odd;
    for (std::size_t at = 4099; at < bytes.size(); at += 4099) odd.push_back(at);
    EXPECT_EQ(Scan(bytes, selection, odd), whole);

    const Tables bare = Scan(es, {}, {});
    EXPECT_EQ(whole.pts, bare.pts);
    EXPECT_EQ(whole.numbers, bare.numbers);
    EXPECT_EQ(whole.facts, bare.facts) << "the facts of the stream the container carries";
    ASSERT_EQ(whole.offsets.size(), bare.offsets.size());

    // From each entry's packet, the demuxer's stream from its first sequence
    // header on is the bare stream from the entry on.
    for (std::size_t i = 0; i < whole.offsets.size(); ++i) {
        auto demuxer = QETDemux::MakeDemuxer(selection);
        const auto at = static_cast<std::size_t>(whole.offsets[i]);
        demuxer->Reset(at, true);
        QETDemux::EsChunk out;
        demuxer->Push(bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 256 * 1024), out);
        const unsigned char header[4] = {0x00, 0x00, 0x01, 0xB3};
        const auto* begin = out.bytes.data();
        const void* hit = memmem(begin, out.bytes.size(), header, sizeof header);
        ASSERT_NE(hit, nullptr) << "entry " << i << " at " << at;
        const std::size_t from = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - begin);
        const auto run =
            std::upper_bound(out.runs.begin(), out.runs.end(), std::uint64_t(from),
                             [](std::uint64_t e, const QETDemux::PayloadRun& r) { return e < r.esOffset; });
        ASSERT_NE(run, out.runs.begin());
        EXPECT_EQ((run - 1)->PacketOf(from), at)
            << "entry " << i << ": its packet does not hold the header's first byte";
        const std::size_t n = std::min<std::size_t>({out.bytes.size() - from, 4096, es.size() - bare.offsets[i]});
        EXPECT_EQ(0, std::memcmp(out.bytes.data() + from, es.data() + bare.offsets[i], n)) << "entry " << i;
    }
}

class ContainerScan : public ::testing::TestWithParam<Case> {};

TEST_P(ContainerScan, PieceCutsChangeNothingAndTheIndexIsTheExtractedStreams) {
    const std::string path = qet_test::Muxed(GetParam().mux);
    ExpectTheIndexOf(qet_test::ReadFileBytes(qet_test::FfmpegVideoOf(path)), qet_test::ReadFileBytes(path),
                     GetParam().selection);
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerScan,
                         ::testing::Values(Case{{"scan_ts", "mpeg2_pal_open", "mpegts", "ts", "mp2"},
                                                {QETDemux::ContainerKind::TransportStream, 0x100}},
                                           Case{{"scan_m2ts", "mpeg2_ntsc", "mpegts -mpegts_m2ts_mode 1", "m2ts", ""},
                                                {QETDemux::ContainerKind::M2ts, 0x1011}},
                                           Case{{"scan_vob", "mpeg2_long_gop", "vob", "vob", "ac3"},
                                                {QETDemux::ContainerKind::ProgramStream, 0xE0}},
                                           Case{{"scan_mpeg1", "mpeg1_cif", "mpeg", "mpg", "mp2"},
                                                {QETDemux::ContainerKind::SystemStream, 0xE0}}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.mux.name; });

// Two muxes joined, the second with its video elsewhere: the scan follows the
// PMT, and the index is that of the clips' video streams end to end (up to
// the first clip's end when H.264 follows).
struct JoinedCase {
    std::string name;
    std::uint64_t moves, ends;
};

void PrintTo(const JoinedCase& c, std::ostream* os) { *os << c.name; }

class PmtChangeScan : public ::testing::TestWithParam<JoinedCase> {};

TEST_P(PmtChangeScan, TheIndexIsThatOfTheClipsVideoEndToEnd) {
    if (GetParam().name == "h264_after" && !qet_test::FfmpegHasEncoder("libx264")) GTEST_SKIP() << "no libx264";
    const qet_test::Joined joined = qet_test::PmtChangeStream(GetParam().name);
    const Bytes bytes = qet_test::ReadFileBytes(joined.container);
    const QETDemux::VideoSelection selection{QETDemux::ContainerKind::TransportStream, 0x100};
    ExpectTheIndexOf(qet_test::ReadFileBytes(joined.elementary), bytes, selection);
    const Tables t = Scan(bytes, selection, {});
    EXPECT_EQ(t.counters.videoMoves, GetParam().moves);
    EXPECT_EQ(t.counters.videoEnds, GetParam().ends);
    EXPECT_EQ(t.counters.continuityErrors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Joined, PmtChangeScan,
                         ::testing::Values(JoinedCase{"pid_moves", 1, 0}, JoinedCase{"service_changes", 1, 0},
                                           JoinedCase{"h264_after", 0, 1}),
                         [](const ::testing::TestParamInfo<JoinedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace NM2VIndexer
