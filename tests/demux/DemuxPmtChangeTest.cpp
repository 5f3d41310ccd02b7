// Tables that change while a transport stream goes on: the demuxer follows
// the served program's PMT.  The video stays on its PID while the PMT lists it
// as MPEG-1/2 video, moves to the program's first MPEG-1/2 video stream when
// it does not, ends when the program has none; a PAT that moves the PMT or
// renumbers the program is followed too.  A restart at a packet of the video
// goes on from there as the whole file's demux does.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "tests/demux/DemuxTestSupport.h"
#include "tests/demux/TsFixture.h"

namespace {

using namespace QETDemux;
using namespace qet_demux_test;

// A transport stream built packet by packet, with the video payload it
// should give.
struct TsBuilder {
    Bytes ts;
    Bytes es;  // what the served video's demux gives
    std::map<std::uint16_t, std::uint8_t> cc;

    void Pat(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& programs) {
        Append(ts, SectionPackets(0, qet_demux_test::Pat(programs), cc[0]));
    }
    void Pmt(std::uint16_t pid, std::uint16_t program, const std::vector<FixtureStream>& streams,
             std::uint8_t version) {
        Append(ts, SectionPackets(pid, qet_demux_test::Pmt(program, streams, {}, version), cc[pid]));
    }
    // A PES of three packets on pid, its payload bytes all `fill`; served:
    // the demux gives its payload.
    void Pes(std::uint16_t pid, std::uint8_t fill, bool served) {
        Bytes first = PesHeaderBytes(0xE0, 90000);
        const Bytes payload(184 - first.size(), fill);
        Append(first, payload);
        Append(ts, TsPacket(pid, true, cc[pid]++, first));
        if (served) Append(es, payload);
        for (int k = 0; k < 2; ++k) {
            const Bytes more(184, fill);
            Append(ts, TsPacket(pid, false, cc[pid]++, more));
            if (served) Append(es, more);
        }
    }
};

struct ChangeCase {
    std::string name;
    std::uint16_t served;  // the PID at the start
    TsBuilder stream;
    std::uint64_t moves = 0, ends = 0;
    // A restart that did not read the head follows the changes too: a PAT
    // comes before each PMT, and one program alone has video (else only
    // the head tells which program is served).
    bool freshRestartFollows = true;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint8_t kMpeg2 = 0x02, kMpeg1 = 0x01, kH264 = 0x1B, kMp2 = 0x03;

std::vector<ChangeCase> Cases() {
    std::vector<ChangeCase> cases;
    const auto start = [](std::uint16_t video) {
        TsBuilder b;
        b.Pat({{1, 0x1000}});
        b.Pmt(0x1000, 1, {{kMpeg2, video, {}}, {kMp2, 0x101, {}}}, 0);
        b.Pes(video, 0xA1, true);
        b.Pes(0x101, 0x0A, false);
        b.Pes(video, 0xA2, true);
        return b;
    };
    {  // A new version adds a stream: the video stays where it is.
        TsBuilder b = start(0x100);
        b.Pat({{1, 0x1000}});
        b.Pmt(0x1000, 1, {{kMpeg2, 0x100, {}}, {kMp2, 0x101, {}}, {kMp2, 0x102, {}}}, 1);
        b.Pes(0x100, 0xB1, true);
        cases.push_back({"pid_still_listed", 0x100, b});
    }
    {  // The video moves: the old PID's late packets are no longer video.
        TsBuilder b = start(0x100);
        b.Pat({{1, 0x1000}});
        b.Pmt(0x1000, 1, {{kMp2, 0x101, {}}, {kMpeg1, 0x200, {}}}, 1);
        b.Pes(0x100, 0xEE, false);
        b.Pes(0x200, 0xB1, true);
        b.Pes(0x200, 0xB2, true);
        cases.push_back({"video_moves", 0x100, b, 1, 0});
    }
    {  // The same version number again (files joined end to end): still followed.
        TsBuilder b = start(0x100);
        b.Pat({{1, 0x1000}});
        b.Pmt(0x1000, 1, {{kMpeg2, 0x200, {}}}, 0);
        b.Pes(0x200, 0xB1, true);
        cases.push_back({"same_version_joined", 0x100, b, 1, 0});
    }
    {  // H.264 on the same PID: the video ends there.
        TsBuilder b = start(0x100);
        b.Pat({{1, 0x1000}});
        b.Pmt(0x1000, 1, {{kH264, 0x100, {}}, {kMp2, 0x101, {}}}, 1);
        b.Pes(0x100, 0xEE, false);
        cases.push_back({"h264_after", 0x100, b, 0, 1});
    }
    {  // Ended, then MPEG-2 video again: it goes on.
        TsBuilder b = start(0x100);
        b.Pat({{1, 0x1000}});
        b.Pmt(0x1000, 1, {{kH264, 0x100, {}}}, 1);
        b.Pes(0x100, 0xEE, false);
        b.Pat({{1, 0x1000}});
        b.Pmt(0x1000, 1, {{kMpeg2, 0x300, {}}}, 2);
        b.Pes(0x300, 0xC1, true);
        cases.push_back({"ends_then_returns", 0x100, b, 1, 1});
    }
    {  // A new PMT without a PAT before it: read on the PID the program had.
        TsBuilder b = start(0x100);
        b.Pmt(0x1000, 1, {{kMpeg2, 0x200, {}}}, 1);
        b.Pes(0x200, 0xB1, true);
        cases.push_back({"pmt_alone", 0x100, b, 1, 0, false});
    }
    {  // The PAT moves the PMT to another PID; the stale one is not read.
        TsBuilder b = start(0x100);
        b.Pat({{1, 0x1100}});
        b.Pmt(0x1000, 1, {{kMpeg2, 0x100, {}}}, 0);
        b.Pmt(0x1100, 1, {{kMpeg2, 0x200, {}}}, 1);
        b.Pes(0x100, 0xEE, false);
        b.Pes(0x200, 0xB1, true);
        cases.push_back({"pmt_pid_moves", 0x100, b, 1, 0});
    }
    {  // Another service id: the program is looked for again in the new PAT.
        TsBuilder b = start(0x100);
        b.Pat({{7, 0x1200}});
        b.Pmt(0x1200, 7, {{kMpeg2, 0x280, {}}}, 0);
        b.Pes(0x280, 0xB1, true);
        cases.push_back({"program_renumbered", 0x100, b, 1, 0});
    }
    {  // Two programs, the second served: only its PMT moves its video.
        TsBuilder b;
        b.Pat({{1, 0x1000}, {2, 0x1010}});
        b.Pmt(0x1000, 1, {{kMpeg2, 0x100, {}}}, 0);
        b.Pmt(0x1010, 2, {{kMpeg2, 0x110, {}}}, 0);
        b.Pes(0x100, 0x0A, false);
        b.Pes(0x110, 0xA1, true);
        b.Pat({{1, 0x1000}, {2, 0x1010}});
        b.Pmt(0x1000, 1, {{kMpeg2, 0x120, {}}}, 1);
        b.Pes(0x110, 0xA2, true);
        b.Pes(0x120, 0x0B, false);
        b.Pmt(0x1010, 2, {{kMpeg2, 0x210, {}}}, 1);
        b.Pes(0x210, 0xB1, true);
        cases.push_back({"second_program", 0x110, b, 1, 0, false});
    }
    return cases;
}

class PmtChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PmtChange, TheVideoFollowsTheProgramsPmtWhereverTheInputIsCut) {
    const ChangeCase& c = GetParam();
    const VideoSelection selection{ContainerKind::TransportStream, c.served};
    const Demuxed whole = Demux(selection, c.stream.ts);
    EXPECT_TRUE(whole.es.bytes == c.stream.es) << whole.es.bytes.size() << " bytes, not " << c.stream.es.size();
    EXPECT_EQ(whole.counters.videoMoves, c.moves);
    EXPECT_EQ(whole.counters.videoEnds, c.ends);
    EXPECT_EQ(whole.counters.continuityErrors, 0u);
    for (unsigned seed = 1; seed <= 6; ++seed)
        EXPECT_TRUE(SameOutput(Demux(selection, c.stream.ts, RandomCuts(c.stream.ts.size(), seed)), whole)) << seed;
}

// Restarted at the first packet of each served PES, the demuxer gives the
// whole demux from there on: having read the file's head before, as the
// file reader does; and, where the tables allow it, without.
TEST_P(PmtChange, ARestartAtAVideoPacketGoesOnAsTheWholeFile) {
    const ChangeCase& c = GetParam();
    const VideoSelection selection{ContainerKind::TransportStream, c.served};
    const Demuxed whole = Demux(selection, c.stream.ts);
    std::size_t restarts = 0;
    for (const PayloadRun& run : whole.es.runs) {
        if (!run.pesStart) continue;
        const std::size_t at = std::size_t(run.packetOffset);
        const Bytes tail(whole.es.bytes.begin() + std::ptrdiff_t(run.esOffset), whole.es.bytes.end());
        if (c.freshRestartFollows) {
            EXPECT_TRUE(Demux(selection, c.stream.ts, {}, at, true).es.bytes == tail) << "fresh, at " << at;
        }

        std::unique_ptr<CDemuxer> primed = MakeDemuxer(selection);
        EsChunk ignored, out;
        primed->Push(c.stream.ts.data(), c.stream.ts.size(), ignored);
        EXPECT_TRUE(primed->ProgramKnown());
        primed->Reset(at, true);
        primed->Push(c.stream.ts.data() + at, c.stream.ts.size() - at, out);
        primed->Finish(out);
        EXPECT_TRUE(std::ranges::equal(out.bytes, tail)) << "after the head, at " << at;
        ++restarts;
    }
    EXPECT_GE(restarts, 2u);
}

INSTANTIATE_TEST_SUITE_P(Tables, PmtChange, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

}  // namespace
