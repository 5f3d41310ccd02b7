// Damaged copies of real containers: truncation, garbage, continuity,
// scrambling and transport errors, a video PID that goes, a PMT that
// changes, wrong pack stuffing and PES lengths.  Never a crash or hang; the
// counters say what happened; what can be demuxed is demuxed; and the
// output still does not depend on where the input is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "demux/PsiSections.h"
#include "tests/demux/DemuxTestSupport.h"
#include "tests/demux/TsFixture.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace QETDemux;
using namespace qet_demux_test;

constexpr std::uint16_t kVideoPid = 0x100;

std::uint16_t PidAt(const Bytes& ts, std::size_t at) { return std::uint16_t((ts[at + 1] & 0x1F) << 8 | ts[at + 2]); }

// Offsets of the packets of the video PID: unit starts, others, and those
// with an adaptation field that has room for flags.
std::vector<std::size_t> VideoPackets(const Bytes& ts, const std::function<bool(const std::uint8_t*)>& keep) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 188 <= ts.size(); i += 188)
        if (PidAt(ts, i) == kVideoPid && keep(&ts[i])) at.push_back(i);
    return at;
}
bool UnitStart(const std::uint8_t* p) { return p[1] & 0x40; }
bool Continuation(const std::uint8_t* p) { return !UnitStart(p) && (p[3] & 0x30) == 0x10; }

// The clean output without the runs of the given packets.
Bytes Without(const Demuxed& clean, const std::vector<std::size_t>& packets) {
    Bytes out;
    for (const PayloadRun& r : clean.es.runs)
        if (std::find(packets.begin(), packets.end(), r.packetOffset) == packets.end())
            out.insert(out.end(), clean.es.bytes.begin() + std::ptrdiff_t(r.esOffset),
                       clean.es.bytes.begin() + std::ptrdiff_t(r.esOffset + r.length));
    return out;
}

// The clean output up to (not including) the first run at or after offset.
Bytes Before(const Demuxed& clean, std::size_t offset) {
    const auto r = std::find_if(clean.es.runs.begin(), clean.es.runs.end(),
                                [&](const PayloadRun& run) { return run.packetOffset >= offset; });
    const std::uint64_t end = r == clean.es.runs.end() ? clean.es.bytes.size() : r->esOffset;
    return Bytes(clean.es.bytes.begin(), clean.es.bytes.begin() + std::ptrdiff_t(end));
}

Bytes Garbage(std::size_t n) {
    Bytes g(n);
    for (std::size_t i = 0; i < n; ++i) g[i] = std::uint8_t(i % 9 == 4 ? 0x47 : 0x5A ^ i * 31);
    return g;
}

struct Damage {
    const char* name;
    Bytes file;
    Bytes es;  // the output expected
    DemuxCounters counters;
};

void CheckDamage(const Damage& d, const VideoSelection& selection) {
    const Demuxed got = Demux(selection, d.file);
    EXPECT_TRUE(got.es.bytes == d.es) << d.name << ": " << got.es.bytes.size() << " bytes, not " << d.es.size();
    const DemuxCounters &c = got.counters, &w = d.counters;
    EXPECT_EQ(c.continuityErrors, w.continuityErrors) << d.name;
    EXPECT_EQ(c.syncLosses, w.syncLosses) << d.name;
    EXPECT_EQ(c.skippedBytes, w.skippedBytes) << d.name;
    EXPECT_EQ(c.scrambledPackets, w.scrambledPackets) << d.name;
    EXPECT_EQ(c.pesErrors, w.pesErrors) << d.name;
    EXPECT_EQ(c.truncatedPackets, w.truncatedPackets) << d.name;
    EXPECT_EQ(c.transportErrors, w.transportErrors) << d.name;
    EXPECT_EQ(c.videoMoves, w.videoMoves) << d.name;
    EXPECT_EQ(c.videoEnds, w.videoEnds) << d.name;
    for (unsigned seed = 1; seed <= 4; ++seed)
        EXPECT_TRUE(SameOutput(Demux(selection, d.file, RandomCuts(d.file.size(), seed)), got))
            << d.name << ", seed " << seed;
}

DemuxCounters Counted(std::uint64_t DemuxCounters::*field, std::uint64_t n,
                      std::uint64_t DemuxCounters::*other = nullptr, std::uint64_t m = 0) {
    DemuxCounters c;
    c.*field = n;
    if (other) c.*other = m;
    return c;
}

TEST(DemuxDamage, TransportStream) {
    const Bytes ts = qet_test::ReadFileBytes(qet_test::TestStream("ts_mpeg2"));
    const VideoSelection selection{ContainerKind::TransportStream, kVideoPid};
    const Demuxed clean = Demux(selection, ts);
    const std::vector<std::size_t> starts = VideoPackets(ts, UnitStart), rest = VideoPackets(ts, Continuation);
    const std::vector<std::size_t> all = VideoPackets(ts, [](const std::uint8_t*) { return true; });
    ASSERT_GT(starts.size(), 20u);
    ASSERT_GT(rest.size(), 1000u);
    std::vector<Damage> cases;

    {  // The last video packet cut short: the file ends inside it.
        const std::size_t last = all.back();
        cases.push_back({"truncated last packet", Bytes(ts.begin(), ts.begin() + std::ptrdiff_t(last + 100)),
                         Before(clean, last), Counted(&DemuxCounters::truncatedPackets, 1)});
    }
    {  // Garbage between packets: every packet is still there.
        Bytes f = ts;
        const Bytes a = Garbage(1000), b = Garbage(77);
        f.insert(f.begin() + 3000 * 188, a.begin(), a.end());
        f.insert(f.begin() + 100 * 188, b.begin(), b.end());
        cases.push_back({"garbage between packets", f, clean.es.bytes,
                         Counted(&DemuxCounters::syncLosses, 2, &DemuxCounters::skippedBytes, 1077)});
    }
    {  // A packet whose sync byte is hit: it is lost, found again a packet on.
        Bytes f = ts;
        f[rest[500]] = 0x46;
        cases.push_back({"broken sync byte", f, Without(clean, {rest[500]}),
                         Counted(&DemuxCounters::syncLosses, 1, &DemuxCounters::skippedBytes, 188)});
        cases.back().counters.continuityErrors = 1;
    }
    {  // One counter flipped: it and the packet after it are out of step; nothing is lost.
        Bytes f = ts;
        f[rest[300] + 3] ^= 0x08;
        cases.push_back(
            {"flipped continuity counter", f, clean.es.bytes, Counted(&DemuxCounters::continuityErrors, 2)});
    }
    {  // A lost packet, and the same loss announced by discontinuity_indicator.
        const auto flagged = std::find_if(all.begin() + 1, all.end(), [&](std::size_t at) {
            return (ts[at + 3] & 0x20) && ts[at + 4] > 0 && !(ts[at + 5] & 0x80);
        });
        ASSERT_NE(flagged, all.end());
        const std::size_t lost = *(flagged - 1);
        Bytes f = ts;
        f.erase(f.begin() + std::ptrdiff_t(lost), f.begin() + std::ptrdiff_t(lost + 188));
        const Bytes es = Without(clean, {lost});
        cases.push_back({"lost packet", f, es, Counted(&DemuxCounters::continuityErrors, 1)});
        f[*flagged - 188 + 5] |= 0x80;
        cases.push_back({"lost packet, discontinuity flagged", f, es, {}});
    }
    {  // Scrambled packets and packets with transport_error_indicator: dropped.
        Bytes f = ts;
        for (std::size_t at : {rest[10], rest[11], rest[900]}) f[at + 3] |= 0xC0;
        cases.push_back({"scrambled packets", f, Without(clean, {rest[10], rest[11], rest[900]}),
                         Counted(&DemuxCounters::scrambledPackets, 3)});
        Bytes g = ts;
        for (std::size_t at : {rest[20], rest[700]}) g[at + 1] |= 0x80;
        cases.push_back({"transport errors", g, Without(clean, {rest[20], rest[700]}),
                         Counted(&DemuxCounters::transportErrors, 2, &DemuxCounters::continuityErrors, 2)});
    }
    {  // A unit start that holds no PES header: that PES is dropped to the next.
        Bytes f = ts;
        const std::size_t at = starts[5];
        const std::size_t payload = (f[at + 3] & 0x20) ? at + 5 + f[at + 4] : at + 4;
        f[payload + 2] = 0x02;
        std::vector<std::size_t> dropped;
        for (std::size_t p : all)
            if (p >= at && p < starts[6]) dropped.push_back(p);
        cases.push_back(
            {"unit start without a PES header", f, Without(clean, dropped), Counted(&DemuxCounters::pesErrors, 1)});
    }
    {  // The video PID gone half way: its packets become null packets.
        Bytes f = ts;
        const std::size_t half = starts[starts.size() / 2];
        for (std::size_t at : all)
            if (at >= half) f[at + 1] = (f[at + 1] & 0xE0) | 0x1F, f[at + 2] = 0xFF;
        cases.push_back({"video PID gone half way", f, Before(clean, half), {}});
    }
    for (const Damage& d : cases) CheckDamage(d, selection);
}

// Half way through, a new PMT moves the video to PID 0x200: the demuxer
// follows it from the first PES of the new PID that begins after that PMT
// (the packets before are not known as video yet); a probe of the rest finds
// the new PID.
TEST(DemuxDamage, PmtThatChangesMidFile) {
    Bytes ts = qet_test::ReadFileBytes(qet_test::TestStream("ts_mpeg2"));
    const Demuxed clean = Demux({ContainerKind::TransportStream, kVideoPid}, ts);
    const std::vector<std::size_t> starts = VideoPackets(ts, UnitStart);
    const std::size_t half = starts[starts.size() / 2];
    const ContainerReport before = ProbeBytes(ts);
    ASSERT_EQ(before.Selection().streamId, kVideoPid);
    std::uint8_t cc = 0;
    const Bytes pmt =
        SectionPackets(0x1000, Pmt(1, {{0x02, 0x200, {}}, {0x03, 0x101, {}}, {0x81, 0x102, {}}}, {}, 1), cc);
    ASSERT_EQ(pmt.size(), 188u);
    std::size_t firstPmt = 0;
    for (std::size_t at = half; at + 188 <= ts.size(); at += 188) {
        if (PidAt(ts, at) == kVideoPid) ts[at + 1] = (ts[at + 1] & 0xE0) | 0x02, ts[at + 2] = 0x00;
        if (PidAt(ts, at) == 0x1000) {
            std::copy(pmt.begin() + 4, pmt.end(), ts.begin() + std::ptrdiff_t(at + 4));
            if (firstPmt == 0) firstPmt = at;
        }
    }
    const auto resume = std::upper_bound(starts.begin(), starts.end(), firstPmt);
    ASSERT_NE(resume, starts.end());
    const Demuxed followed = Demux({ContainerKind::TransportStream, kVideoPid}, ts);
    Bytes want = Before(clean, half);
    const Bytes skipped = Before(clean, *resume);
    want.insert(want.end(), clean.es.bytes.begin() + std::ptrdiff_t(skipped.size()), clean.es.bytes.end());
    EXPECT_TRUE(followed.es.bytes == want) << followed.es.bytes.size() << " bytes, not " << want.size();
    EXPECT_EQ(followed.counters.videoMoves, 1u);
    EXPECT_EQ(followed.counters.continuityErrors, 0u);
    const Bytes tail(ts.begin() + std::ptrdiff_t(half), ts.end());
    const ContainerReport after = ProbeBytes(tail);
    ASSERT_EQ(after.Selection().streamId, 0x200u) << after.Describe();
}

// A PES header longer than the first packet's payload continues in the next:
// the run starts in the packet where the payload does, with the header's PTS.
TEST(DemuxDamage, PesHeaderAcrossPackets) {
    Bytes header = PesHeaderBytes(0xE0, 0x123456789ull);
    header[8] = 40;  // header data: the PTS and 35 stuffing bytes
    header.insert(header.end(), 35, 0xFF);
    const Bytes payload = {0, 0, 1, 0xB3, 1, 2, 3, 4, 5, 6, 7, 8};
    Bytes ts;
    Append(ts, TsPacket(kVideoPid, true, 0, Bytes(header.begin(), header.begin() + 30)));
    Bytes second(header.begin() + 30, header.end());
    Append(second, payload);
    Append(ts, TsPacket(kVideoPid, false, 1, second));
    const Demuxed d = Demux({ContainerKind::TransportStream, kVideoPid}, ts);
    EXPECT_EQ(d.es.bytes, payload);
    ASSERT_EQ(d.es.runs.size(), 1u);
    EXPECT_EQ(d.es.runs[0].packetOffset, 188u);
    EXPECT_TRUE(d.es.runs[0].pesStart && d.es.runs[0].hasPts);
    EXPECT_EQ(d.es.runs[0].pts, 0x123456789ull);
    for (std::size_t cut = 0; cut <= ts.size(); ++cut)
        ASSERT_TRUE(SameOutput(Demux({ContainerKind::TransportStream, kVideoPid}, ts, {cut}), d)) << cut;
    // A new unit start before the header ends: counted, and the new one read.
    Bytes broken;
    Append(broken, TsPacket(kVideoPid, true, 0, Bytes(header.begin(), header.begin() + 30)));
    Append(broken, ts);
    broken[188 + 3] = (broken[188 + 3] & 0xF0) | 1;
    broken[2 * 188 + 3] = (broken[2 * 188 + 3] & 0xF0) | 2;
    const Demuxed b = Demux({ContainerKind::TransportStream, kVideoPid}, broken);
    EXPECT_EQ(b.es.bytes, payload);
    EXPECT_EQ(b.counters.pesErrors, 1u);
}

// A PES whose length ends it inside its first packet, filler after it: the
// filler is dropped (libavformat's reading).  A PES whose length ends it in a
// later packet keeps all its packets' payload up to the next unit start.
TEST(DemuxDamage, PesLengthCutsOnlyTheFirstPacketsPayload) {
    const Bytes payload = {0, 0, 1, 0xB3, 1, 2, 3, 4};
    Bytes first = PesHeaderBytes(0xE0, 90000, std::uint16_t(8 + payload.size()));
    Append(first, payload);
    first.resize(184, 0xFF);
    Bytes ts = TsPacket(kVideoPid, true, 0, first);
    const Bytes more(184, 0x11);
    Append(ts, TsPacket(kVideoPid, false, 1, more));
    const Demuxed d = Demux({ContainerKind::TransportStream, kVideoPid}, ts);
    Bytes want = payload;
    Append(want, more);
    EXPECT_EQ(d.es.bytes, want);
    ASSERT_EQ(d.es.runs.size(), 2u);
    EXPECT_EQ(d.es.runs[0].length, payload.size());
}

// The packs of ffmpeg's VOB: 2048 bytes each, one PES in each.
std::vector<std::size_t> Packs(const Bytes& ps) {
    std::vector<std::size_t> at;
    const Bytes code = {0, 0, 1, 0xBA};
    for (auto it = std::search(ps.begin(), ps.end(), code.begin(), code.end()); it != ps.end();
         it = std::search(it + 1, ps.end(), code.begin(), code.end()))
        at.push_back(std::size_t(it - ps.begin()));
    return at;
}

// A recipe's program or system stream, its clean demux and its packs.
struct ProgramFile {
    Bytes file;
    VideoSelection selection;
    Demuxed clean;
    std::vector<std::size_t> packs;
};

ProgramFile ReadProgramFile(const char* recipe, ContainerKind kind) {
    ProgramFile f;
    f.file = qet_test::ReadFileBytes(qet_test::TestStream(recipe));
    f.selection = {kind, 0xE0};
    f.clean = Demux(f.selection, f.file);
    f.packs = Packs(f.file);
    return f;
}

TEST(DemuxDamage, ProgramStream) {
    const ProgramFile vob = ReadProgramFile("vob_mpeg2_ac3", ContainerKind::ProgramStream);
    const Bytes& ps = vob.file;
    const Demuxed& clean = vob.clean;
    const std::vector<std::size_t>& packs = vob.packs;
    ASSERT_GT(packs.size(), 300u);
    // Packs holding video: the byte after their 14-byte header is the PES's stream_id.
    std::vector<std::size_t> video;
    for (std::size_t at : packs)
        if (ps[at + 13] == 0xF8 && ps[at + 17] == 0xE0) video.push_back(at);
    ASSERT_GT(video.size(), 200u);
    std::vector<Damage> cases;
    {
        const std::size_t last = video.back();
        cases.push_back({"truncated last pack", Bytes(ps.begin(), ps.begin() + std::ptrdiff_t(last + 14 + 100)),
                         Before(clean, last), Counted(&DemuxCounters::truncatedPackets, 1)});
    }
    {  // Garbage between packs, and zero bytes (padding, as VCD sectors end).
        Bytes f = ps;
        Bytes g = Garbage(333);
        g[10] = 0, g[11] = 0;
        f.insert(f.begin() + std::ptrdiff_t(packs[50]), g.begin(), g.end());
        cases.push_back({"garbage between packs", f, clean.es.bytes,
                         Counted(&DemuxCounters::syncLosses, 1, &DemuxCounters::skippedBytes, 333)});
        Bytes z = ps;
        z.insert(z.begin() + std::ptrdiff_t(packs[60]), 20, 0);
        cases.push_back({"zero bytes between packs", z, clean.es.bytes, Counted(&DemuxCounters::skippedBytes, 20)});
    }
    {  // A stuffing length of 5 where there is no stuffing: the PES after it is still read.
        Bytes f = ps;
        f[video[40] + 13] |= 0x05;
        cases.push_back({"wrong stuffing length", f, clean.es.bytes, Counted(&DemuxCounters::pesErrors, 1)});
    }
    {  // PES lengths 100 too long (it ends at the next system start code) and 100 too short.
        const std::size_t at = video[70] + 14;
        const std::uint16_t length = std::uint16_t(ps[at + 4] << 8 | ps[at + 5]);
        Bytes f = ps;
        f[at + 4] = std::uint8_t((length + 100) >> 8), f[at + 5] = std::uint8_t(length + 100);
        cases.push_back({"PES length too long", f, clean.es.bytes, Counted(&DemuxCounters::pesErrors, 1)});
        Bytes g = ps;
        g[at + 4] = std::uint8_t((length - 100) >> 8), g[at + 5] = std::uint8_t(length - 100);
        Bytes es = clean.es.bytes;
        const auto run = std::find_if(clean.es.runs.begin(), clean.es.runs.end(),
                                      [&](const PayloadRun& r) { return r.packetOffset == video[70]; });
        ASSERT_NE(run, clean.es.runs.end());
        es.erase(es.begin() + std::ptrdiff_t(run->esOffset + run->length - 100),
                 es.begin() + std::ptrdiff_t(run->esOffset + run->length));
        cases.push_back(
            {"PES length too short", g, es, Counted(&DemuxCounters::syncLosses, 1, &DemuxCounters::skippedBytes, 100)});
    }
    {  // A pack start code hit: the pack header is skipped, the PES after it read.
        Bytes f = ps;
        f[video[80] + 3] = 0xB5;
        cases.push_back({"broken pack start code", f, clean.es.bytes,
                         Counted(&DemuxCounters::syncLosses, 1, &DemuxCounters::skippedBytes, 14)});
        const Demuxed got = Demux(vob.selection, f);
        const auto run = std::find_if(got.es.runs.begin(), got.es.runs.end(),
                                      [&](const PayloadRun& r) { return r.packetOffset >= video[80]; });
        ASSERT_NE(run, got.es.runs.end());
        EXPECT_EQ(run->packetOffset, video[80] + 14) << "a PES after garbage counts from its own start";
    }
    {  // Scrambled video PES packets: dropped.
        Bytes f = ps;
        for (std::size_t at : {video[5], video[6]}) f[at + 14 + 6] |= 0x30;
        cases.push_back(
            {"scrambled PES", f, Without(clean, {video[5], video[6]}), Counted(&DemuxCounters::scrambledPackets, 2)});
    }
    for (const Damage& d : cases) CheckDamage(d, vob.selection);
}

TEST(DemuxDamage, SystemStream) {
    const ProgramFile mpg = ReadProgramFile("mpeg1_system", ContainerKind::SystemStream);
    ASSERT_GT(mpg.packs.size(), 50u);
    // Garbage between two packs, and the file cut 100 bytes into its last video PES.
    Bytes f = mpg.file;
    const Bytes video = {0, 0, 1, 0xE0};
    const std::size_t last = std::size_t(std::find_end(f.begin(), f.end(), video.begin(), video.end()) - f.begin());
    f.resize(last + 100);
    const Bytes g = Garbage(500);
    f.insert(f.begin() + std::ptrdiff_t(mpg.packs[30]), g.begin(), g.end());
    DemuxCounters counted = Counted(&DemuxCounters::syncLosses, 1, &DemuxCounters::skippedBytes, 500);
    counted.truncatedPackets = 1;
    // All but the last PES, which is the clean demux's last run.
    const Bytes& es = mpg.clean.es.bytes;
    const Bytes kept(es.begin(), es.begin() + std::ptrdiff_t(mpg.clean.es.runs.back().esOffset));
    CheckDamage({"garbage and a truncated end", f, kept, counted}, mpg.selection);
}

}  // namespace
