// Repositioning: a demuxer reset at the packet (pack) that holds a sequence
// header's first byte gives, from that sequence header on, the bytes and
// runs of the whole file's demux.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/demux/DemuxTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace QETDemux;
using namespace qet_demux_test;

class DemuxReposition : public ::testing::TestWithParam<std::string> {};

TEST_P(DemuxReposition, ResetAtAPacketHoldingASequenceHeaderGivesTheWholeFilesBytesFromThere) {
    const Bytes file = qet_test::ReadFileBytes(qet_test::TestStream(GetParam()));
    const ContainerReport report = ProbeBytes(file);
    const VideoSelection selection = report.Selection();
    const Demuxed whole = Demux(selection, file, {}, std::size_t(report.firstPacket));
    const Bytes& es = whole.es.bytes;
    const Bytes code = {0, 0, 1, 0xB3};
    std::size_t headers = 0;
    for (auto it = std::search(es.begin(), es.end(), code.begin(), code.end()); it != es.end();
         it = std::search(it + 1, es.end(), code.begin(), code.end())) {
        const std::uint64_t at = std::uint64_t(it - es.begin());
        // The run holding the header's first byte, and the first run of its packet.
        const auto run = std::upper_bound(whole.es.runs.begin(), whole.es.runs.end(), at,
                                          [](std::uint64_t x, const PayloadRun& r) { return x < r.esOffset; }) -
                         1;
        auto first = run;
        while (first != whole.es.runs.begin() && (first - 1)->packetOffset == run->packetOffset) --first;
        const Demuxed again = Demux(selection, file, {}, std::size_t(run->packetOffset), true);
        const std::uint64_t from = at - first->esOffset;
        ASSERT_LE(from, again.es.bytes.size()) << "header at " << at;
        ASSERT_TRUE(std::equal(again.es.bytes.begin() + std::ptrdiff_t(from), again.es.bytes.end(), it, es.end()) &&
                    again.es.bytes.size() - from == es.size() - at)
            << GetParam() << ": reset at " << run->packetOffset << " for the header at " << at;
        // The runs too, shifted by where the reset began.
        ASSERT_EQ(again.es.runs.size(), std::size_t(whole.es.runs.end() - first));
        for (std::size_t i = 0; i < again.es.runs.size(); ++i) {
            const PayloadRun &a = again.es.runs[i], &w = first[std::ptrdiff_t(i)];
            ASSERT_EQ(a.esOffset + first->esOffset, w.esOffset) << i;
            ASSERT_EQ(a.packetOffset, w.packetOffset) << i;
            ASSERT_EQ(a.length, w.length) << i;
            ASSERT_EQ(a.pesStart && a.hasPts ? a.pts : 0, w.pesStart && w.hasPts ? w.pts : 0) << i;
        }
        ++headers;
    }
    EXPECT_GE(headers, 3u);
}

// Without midStream the payload before the next PES start is dropped, as at
// the head of a capture.
TEST_P(DemuxReposition, ResetOutsideAPesDropsPayloadUpToTheNextPesStart) {
    const Bytes file = qet_test::ReadFileBytes(qet_test::TestStream(GetParam()));
    const ContainerReport report = ProbeBytes(file);
    const Demuxed whole = Demux(report.Selection(), file);
    // A run in the middle of a PES (transport), or any run (program).
    const auto middle = std::find_if(whole.es.runs.begin() + std::ptrdiff_t(whole.es.runs.size() / 2),
                                     whole.es.runs.end(), [](const PayloadRun& r) { return !r.pesStart; });
    const bool transport = IsTransport(report.kind);
    ASSERT_EQ(middle == whole.es.runs.end(), !transport);
    // Program streams: the first run of a pack, which is where a reset there starts.
    auto at = transport ? middle : whole.es.runs.begin() + std::ptrdiff_t(whole.es.runs.size() / 2);
    while (!transport && (at - 1)->packetOffset == at->packetOffset) --at;
    const Demuxed capture = Demux(report.Selection(), file, {}, std::size_t(at->packetOffset), false);
    ASSERT_FALSE(capture.es.runs.empty());
    EXPECT_TRUE(capture.es.runs[0].pesStart);
    const auto next =
        std::find_if(at + (transport ? 1 : 0), whole.es.runs.end(), [](const PayloadRun& r) { return r.pesStart; });
    ASSERT_NE(next, whole.es.runs.end());
    EXPECT_EQ(capture.es.runs[0].packetOffset, next->packetOffset);
    EXPECT_EQ(capture.es.bytes.size(), whole.es.bytes.size() - next->esOffset);
}

INSTANTIATE_TEST_SUITE_P(Recipes, DemuxReposition, ::testing::ValuesIn(MpegVideoContainers()),
                         [](const auto& info) { return info.param; });

}  // namespace
