// The probe: each recipe's streams against ffprobe's, the stream served and
// the one asked for, stream types and descriptors, the program stream map,
// DVD substreams and scrambling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "demux/ContainerProbe.h"
#include "tests/demux/DemuxTestSupport.h"
#include "tests/demux/TsFixture.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace QETDemux;
using namespace qet_demux_test;

// Checks the list of streams a probe finds in a container and which video stream it chooses to
// serve. Recorded recipes are compared with what ffprobe lists for the same file, while rarer
// cases use transport tables, program stream maps and packets built byte by byte by the helpers
// below. ProbeBytes turns the bytes and an optional wanted stream id into a ContainerReport; its
// video field is an index into streams, or -1, and Selection gives the kind and id to go on with.
// Recipes with H.264 need an ffmpeg that has libx264 and are skipped or left out without it.
bool NeedsX264(const std::string& name) { return name.find("h264") != std::string::npos; }

// The parameter is a recipe's name, so each container recipe runs and fails as a test of its own.
class ProbeRecipe : public ::testing::TestWithParam<std::string> {};

TEST_P(ProbeRecipe, StreamsAsFfprobeListsThem) {
    if (NeedsX264(GetParam()) && !FfmpegHasEncoder("libx264")) GTEST_SKIP() << "ffmpeg has no libx264";
    const std::string path = qet_test::TestStream(GetParam());
    const ContainerReport report = ProbeBytes(qet_test::ReadFileBytes(path));
    // The kind found by the probe tells the helper whether this is a transport stream, so a wrong
    // kind can surface here as a mismatch in the list.
    const std::vector<ProbedStream> want = FfprobeStreams(path, IsTransport(report.kind));
    ASSERT_FALSE(want.empty());
    // Must stop the test on a mismatch, since the loop below indexes the report by ffprobe's
    // count.
    ASSERT_EQ(report.streams.size(), want.size()) << report.Describe();
    for (std::size_t i = 0; i < want.size(); ++i) {
        const StreamInfo& s = report.streams[i];
        EXPECT_EQ(s.id, want[i].id) << i << ": " << report.Describe();
        EXPECT_EQ(s.codec, CodecOfFfprobeName(want[i].codec))
            << StreamIdText(IsTransport(report.kind), s.id) << " " << want[i].codec;
        EXPECT_EQ(s.program, want[i].program) << i;
    }
    // The first MPEG-1/2 video stream is served; none when there is none.
    int first = -1;
    for (std::size_t i = 0; i < report.streams.size() && first < 0; ++i)
        if (IsMpegVideo(report.streams[i].codec)) first = int(i);
    EXPECT_EQ(report.video, first);
    EXPECT_FALSE(report.requestedMissing);
    EXPECT_FALSE(report.scrambled);
}

// Recipe names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Recipes, ProbeRecipe, ::testing::ValuesIn(qet_test::ContainerStreamNames()),
                         [](const auto& info) { return info.param; });

// A request is met only by a video stream the probe can serve. An audio PID that exists in the
// file is reported missing just like a PID that doesn't, and the probe doesn't fall back to
// another video.
TEST(ProbeContainer, ServesTheStreamAskedForOrSaysItIsMissing) {
    const Bytes two = qet_test::ReadFileBytes(qet_test::TestStream("ts_two_programs"));
    const Bytes vob = qet_test::ReadFileBytes(qet_test::TestStream("dvd_mpeg2"));
    const struct {
        const char* name;
        const Bytes& file;
        // 0 asks for no stream in particular. DVD substreams have 0xBD in the high byte and the
        // substream number in the low one, as in 0xBD80.
        std::uint32_t requested;
        std::uint32_t served;  // 0: none
        // The order of the list is checked too, since asking for a video in another program brings
        // that program to the front.
        std::uint32_t listedFirst;
    } cases[] = {
        {"first program by default", two, 0, 0x100, 0x100},  {"second program's video", two, 0x102, 0x102, 0x102},
        {"first program's video", two, 0x100, 0x100, 0x100}, {"an audio PID", two, 0x101, 0, 0x100},
        {"a PID that is not there", two, 0x1FF, 0, 0x100},   {"the DVD's video", vob, 0xE0, 0xE0, 0xBF},
        {"another video stream_id", vob, 0xE1, 0, 0xBF},     {"the AC-3 substream", vob, 0xBD80, 0, 0xBF},
    };
    for (const auto& c : cases) {
        const ContainerReport r = ProbeBytes(c.file, c.requested);
        ASSERT_FALSE(r.streams.empty()) << c.name;
        EXPECT_EQ(r.streams[0].id, c.listedFirst) << c.name;
        // A missing request shows in three places that must agree: this flag, a selected id of 0
        // and a video index of -1.
        EXPECT_EQ(r.requestedMissing, c.served == 0) << c.name;
        EXPECT_EQ(r.Selection().streamId, c.served) << c.name;
        EXPECT_EQ(r.Selection().kind, r.kind) << c.name;
        if (c.served) {
            EXPECT_EQ(r.streams[std::size_t(r.video)].id, c.served) << c.name;
        } else {
            EXPECT_EQ(r.video, -1) << c.name;
        }
    }
    // The second program listed first when its video is asked for.
    const ContainerReport second = ProbeBytes(two, 0x102);
    // Two streams in each of two programs: the wanted program 2 fills places 0 and 1, and program
    // 1 follows from place 2.
    ASSERT_EQ(second.streams.size(), 4u);
    EXPECT_EQ(second.streams[0].program, 2);
    EXPECT_EQ(second.streams[1].id, 0x103u);
    EXPECT_EQ(second.streams[2].program, 1);
}

TEST(ProbeContainer, DescribeNamesEachStream) {
    const struct {
        const char* recipe;
        const char* text;
    } cases[] = {
        {"ts_mpeg2", "MPEG-2 video (PID 0x0100), MPEG audio (PID 0x0101), AC-3 audio (PID 0x0102)"},
        {"ts_audio_only", "MPEG audio (PID 0x0100)"},
        {"dvd_mpeg2",
         "DVD navigation (stream 0xBF), MPEG-2 video (stream 0xE0), AC-3 audio (substream 0x80), LPCM audio "
         "(substream 0xA0)"},
        {"mpeg1_system", "MPEG-1 video (stream 0xE0), MPEG audio (stream 0xC0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeBytes(qet_test::ReadFileBytes(qet_test::TestStream(c.recipe))).Describe(), c.text) << c.recipe;
    if (FfmpegHasEncoder("libx264")) {
        EXPECT_EQ(ProbeBytes(qet_test::ReadFileBytes(qet_test::TestStream("ts_h264"))).Describe(),
                  "H.264 video (PID 0x0100), AAC audio (PID 0x0101)");
        EXPECT_EQ(ProbeBytes(qet_test::ReadFileBytes(qet_test::TestStream("vob_h264"))).Describe(),
                  "H.264 video (stream 0xE2), MPEG audio (stream 0xC0)");
    }
    // A report that was never filled has to describe itself as well, without a stream to look at.
    EXPECT_EQ(ContainerReport{}.Describe(), "no streams");
}

// A PAT and one PMT in packets of their own, as a head of a few packets.
Bytes TablesHead(const std::vector<FixtureStream>& streams, const Bytes& programInfo = {}) {
    // Continuity counters run per PID, so the PAT and the PMT each need their own.
    std::uint8_t patCc = 0, pmtCc = 0;
    // Lists program 1 with its PMT on PID 0x1000, the PID the next packets must use for the PMT to
    // be found.
    Bytes head = SectionPackets(0, Pat({{1, 0x1000}}), patCc);
    Append(head, SectionPackets(0x1000, Pmt(1, streams, programInfo), pmtCc));
    return head;
}

// The head holds tables and no stream data, so the coding has to come from the stream type and
// descriptors alone. That is why type 0x02 stays the general MpegVideo: no sequence header is
// there to tell MPEG-1 from MPEG-2. Type 0x06 is private data, where the descriptor decides.
TEST(ProbeContainer, StreamTypesAndDescriptorsGiveTheCoding) {
    const Bytes none;
    // A registration descriptor: tag 0x05, length 4, then the identifier. Placed in the program's
    // own descriptors it changes how the user-private types are read.
    const Bytes hdmv = {0x05, 4, 'H', 'D', 'M', 'V'};
    const struct {
        const char* name;
        std::uint8_t type;
        Bytes descriptors;
        StreamCodec codec;
    } cases[] = {
        {"MPEG-1 video", 0x01, none, StreamCodec::Mpeg1Video},
        {"MPEG-2 video (or MPEG-1)", 0x02, none, StreamCodec::MpegVideo},
        {"H.264", 0x1B, none, StreamCodec::H264Video},
        {"HEVC", 0x24, none, StreamCodec::HevcVideo},
        {"MPEG-4 video", 0x10, none, StreamCodec::Mpeg4Video},
        {"VC-1", 0xEA, none, StreamCodec::Vc1Video},
        {"MPEG-1 audio", 0x03, none, StreamCodec::MpegAudio},
        {"MPEG-2 audio", 0x04, none, StreamCodec::MpegAudio},
        {"AAC ADTS", 0x0F, none, StreamCodec::AacAudio},
        {"AAC LATM", 0x11, none, StreamCodec::AacAudio},
        {"ATSC AC-3", 0x81, none, StreamCodec::Ac3Audio},
        {"ATSC E-AC-3", 0x87, none, StreamCodec::Eac3Audio},
        {"DVB AC-3", 0x06, {0x6A, 1, 0}, StreamCodec::Ac3Audio},
        {"DVB E-AC-3", 0x06, {0x7A, 1, 0}, StreamCodec::Eac3Audio},
        {"DVB DTS", 0x06, {0x7B, 1, 0}, StreamCodec::DtsAudio},
        {"DVB subtitles", 0x06, {0x59, 8, 'e', 'n', 'g', 0x10, 0, 1, 0, 1}, StreamCodec::Subtitle},
        {"teletext", 0x06, {0x56, 5, 'e', 'n', 'g', 0x09, 0}, StreamCodec::Subtitle},
        {"registered AC-3", 0x06, {0x05, 4, 'A', 'C', '-', '3'}, StreamCodec::Ac3Audio},
        {"language only", 0x06, {0x0A, 4, 'e', 'n', 'g', 0}, StreamCodec::Private},
        {"a descriptor cut short", 0x06, {0x6A}, StreamCodec::Private},
        {"0x80 outside Blu-ray", 0x80, none, StreamCodec::Private},
        {"unknown", 0x99, none, StreamCodec::Unknown},
    };
    for (const auto& c : cases) {
        const ContainerReport r = ProbeBytes(TablesHead({{c.type, 0x200, c.descriptors}}));
        ASSERT_EQ(r.kind, ContainerKind::TransportStream) << c.name;
        ASSERT_EQ(r.streams.size(), 1u) << c.name;
        EXPECT_EQ(r.streams[0].codec, c.codec) << c.name;
        EXPECT_EQ(r.streams[0].streamType, c.type) << c.name;
        EXPECT_EQ(r.streams[0].program, 1) << c.name;
        // The table's one stream is at index 0, so the video index is 0 for MPEG-1/2 video and -1
        // for other codings, H.264 included.
        EXPECT_EQ(r.video, IsMpegVideo(c.codec) ? 0 : -1) << c.name;
    }
    // Blu-ray's user-private types, in an HDMV-registered program.
    const ContainerReport bluray = ProbeBytes(TablesHead({{0x80, 0x1100, none}, {0x83, 0x1101, none}}, hdmv));
    ASSERT_EQ(bluray.streams.size(), 2u);
    EXPECT_EQ(bluray.streams[0].codec, StreamCodec::LpcmAudio);
    EXPECT_EQ(bluray.streams[1].codec, StreamCodec::OtherAudio);
}

TEST(ProbeContainer, TablesAcrossPacketsAndBrokenTables) {
    // Twenty streams with descriptors: the PMT spans two packets.
    std::vector<FixtureStream> many;
    // Each entry takes 5 bytes plus 6 of descriptor, 220 in total. With 12 bytes of header and 4
    // of CRC the section is 236 bytes, too long for one 188-byte packet.
    for (std::uint16_t i = 0; i < 20; ++i)
        many.push_back({0x81, std::uint16_t(0x300 + i), {0x0A, 4, 'e', 'n', 'g', 0}});
    const Bytes spanning = TablesHead(many);
    ASSERT_EQ(spanning.size(), 3u * 188);
    const ContainerReport r = ProbeBytes(spanning);
    ASSERT_EQ(r.streams.size(), 20u);
    // The last stream, 0x300 + 19, comes from the second packet, so it shows that the section was
    // joined.
    EXPECT_EQ(r.streams[19].id, 0x313u);

    // A PMT whose CRC fails is not read; nor one cut short.
    Bytes badCrc = TablesHead({{0x02, 0x200, {}}});
    // Skips the PAT packet (188), the packet header and pointer field (5) and the section's fixed
    // part (12). The type turns from 0x02 into 0x03, still a known one, so only the CRC check can
    // keep the stream off the list.
    badCrc[188 + 5 + 12] ^= 0x01;  // the stream_type
    EXPECT_TRUE(ProbeBytes(badCrc).streams.empty());
    // Keeps the PAT and the first of the two PMT packets, so the section never completes.
    const Bytes cut(spanning.begin(), spanning.begin() + 2 * 188);
    const ContainerReport none = ProbeBytes(cut);
    EXPECT_TRUE(none.streams.empty());
    EXPECT_EQ(none.Describe(), "no streams");
    // The kind stays known even though no stream was found; id 0 means there is none to serve.
    EXPECT_EQ(none.Selection(), (VideoSelection{ContainerKind::TransportStream, 0}));
}

// A program stream of hand-made packets: a pack header, then the packets.
Bytes PackOf(const std::vector<Bytes>& packets) {
    // A 14-byte MPEG-2 pack header. The low three bits of its last byte give the stuffing length,
    // here 0, so the packets have to follow at once.
    Bytes ps = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    for (const Bytes& p : packets) Append(ps, p);
    return ps;
}

Bytes Pes(std::uint8_t streamId, const Bytes& payload) {
    // The length field counts what comes after it: three bytes of flags and header length, as
    // there is no time stamp, then the payload. It is 16 bits wide, so a payload may have at most
    // 65532 bytes.
    Bytes p = PesHeaderBytes(streamId, std::nullopt, std::uint16_t(3 + payload.size()));
    Append(p, payload);
    return p;
}

// Builds a program stream map from pairs of stream type and stream id. An entry takes 4 bytes with
// an empty descriptor list, and the map's length is written in a single byte here, so at most 63
// entries fit.
Bytes Psm(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& map) {
    Bytes entries;
    for (auto [type, id] : map) Append(entries, {type, id, 0, 0});
    Bytes p = {0, 0, 1, 0xBC, 0, 0, 0x80, 0x01, 0, 0, 0, std::uint8_t(entries.size())};
    Append(p, entries);
    // Counts the bytes after the length field plus the 4 of CRC still to come: with one entry, 16
    // - 6 + 4 = 14.
    const std::size_t length = p.size() - 6 + 4;
    p[4] = std::uint8_t(length >> 8);
    p[5] = std::uint8_t(length);
    // The CRC covers the length bytes too, so it must be computed after they are filled in; it is
    // then appended high byte first.
    const std::uint32_t crc = Crc32Mpeg(p.data(), p.size());
    for (int shift = 24; shift >= 0; shift -= 8) p.push_back(std::uint8_t(crc >> shift));
    return p;
}

TEST(ProbeContainer, ProgramStreamMapSubstreamsAndVideoPayload) {
    // A sequence header (0xB3) followed by an extension (0xB5), which marks MPEG-2. The MPEG-1
    // payload below goes straight on to a group header (0xB8).
    const Bytes mpeg2 = {0, 0, 1,    0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0,
                         0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00, 0,    0,    1,    0xB8};
    const Bytes mpeg1 = {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18, 0, 0, 1, 0xB8, 0, 0};
    const Bytes h264 = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80};
    // Slice start codes without a sequence header: enough to see MPEG video, not enough to tell
    // MPEG-1 from MPEG-2.
    const Bytes slices = {0, 0, 1, 0x01, 0x12, 0x34, 0, 0, 1, 0x02, 0x56};
    Bytes brokenMap = Psm({{0x1B, 0xE0}});
    // Damages the last CRC byte, so the map's H.264 claim must be dropped and the MPEG-2 payload
    // decide instead. With a valid map the claim wins over the same payload.
    brokenMap.back() ^= 1;
    const struct {
        const char* name;
        Bytes ps;
        // In order of first appearance and without repeats: substream 0x20 comes twice in the DVD
        // row and is listed once. Padding (0xBE) isn't listed, which puts the video of the last
        // row at index 1.
        std::vector<std::pair<std::uint32_t, StreamCodec>> streams;
        int video;
    } cases[] = {
        {"MPEG-2 payload", PackOf({Pes(0xE0, mpeg2)}), {{0xE0, StreamCodec::Mpeg2Video}}, 0},
        {"MPEG-1 payload", PackOf({Pes(0xE0, mpeg1)}), {{0xE0, StreamCodec::Mpeg1Video}}, 0},
        {"H.264 payload", PackOf({Pes(0xE0, h264)}), {{0xE0, StreamCodec::H264Video}}, -1},
        {"no sequence header yet", PackOf({Pes(0xE0, slices)}), {{0xE0, StreamCodec::MpegVideo}}, 0},
        {"map says H.264", PackOf({Psm({{0x1B, 0xE0}}), Pes(0xE0, mpeg2)}), {{0xE0, StreamCodec::H264Video}}, -1},
        {"map says MPEG-2", PackOf({Psm({{0x02, 0xE0}}), Pes(0xE0, mpeg2)}), {{0xE0, StreamCodec::Mpeg2Video}}, 0},
        {"map whose CRC fails", PackOf({brokenMap, Pes(0xE0, mpeg2)}), {{0xE0, StreamCodec::Mpeg2Video}}, 0},
        {"DVD substreams",
         PackOf({Pes(0xBD, {0x20, 0, 0}), Pes(0xBD, {0x88, 1, 0}), Pes(0xBD, {0xA1, 1, 0}), Pes(0xBD, {0x81, 1, 0}),
                 Pes(0xBD, {0x20, 0, 0}), Pes(0xBD, {0xFF, 0})}),
         {{0xBD20, StreamCodec::Subpicture},
          {0xBD88, StreamCodec::DtsAudio},
          {0xBDA1, StreamCodec::LpcmAudio},
          {0xBD81, StreamCodec::Ac3Audio},
          {0xBDFF, StreamCodec::Private}},
         -1},
        {"padding and audio",
         PackOf({Pes(0xBE, {0xFF, 0xFF}), Pes(0xC3, {0xFF, 0xFD}), Pes(0xE1, mpeg2)}),
         {{0xC3, StreamCodec::MpegAudio}, {0xE1, StreamCodec::Mpeg2Video}},
         1},
    };
    for (const auto& c : cases) {
        const ContainerReport r = ProbeBytes(c.ps);
        ASSERT_EQ(r.kind, ContainerKind::ProgramStream) << c.name;
        ASSERT_EQ(r.streams.size(), c.streams.size()) << c.name << ": " << r.Describe();
        for (std::size_t i = 0; i < c.streams.size(); ++i) {
            EXPECT_EQ(r.streams[i].id, c.streams[i].first) << c.name << " " << i;
            EXPECT_EQ(r.streams[i].codec, c.streams[i].second) << c.name << " " << i;
        }
        EXPECT_EQ(r.video, c.video) << c.name;
    }
}

TEST(ProbeContainer, ScrambledVideoIsReported) {
    // transport_scrambling_control on every packet of the video PID.
    Bytes ts = qet_test::ReadFileBytes(qet_test::TestStream("ts_mpeg2"));
    // The PID is the low 5 bits of byte 1 followed by byte 2. Setting 0x80 in byte 3 makes the two
    // scrambling bits nonzero; packets on other PIDs stay clear, so the flag has to come from the
    // video.
    for (std::size_t at = 0; at + 188 <= ts.size(); at += 188)
        if (((ts[at + 1] & 0x1F) << 8 | ts[at + 2]) == 0x100) ts[at + 3] |= 0x80;
    const ContainerReport t = ProbeBytes(ts);
    // Scrambled video is still selected; the flag, not a missing stream, is what tells the caller.
    EXPECT_EQ(t.Selection().streamId, 0x100u);
    EXPECT_TRUE(t.scrambled);
    // PES_scrambling_control in the video packets of a program stream.
    Bytes ps = qet_test::ReadFileBytes(qet_test::TestStream("vob_mpeg2_ac3"));
    const Bytes video = {0, 0, 1, 0xE0};
    // Byte 6 follows the 4-byte start code and 2-byte length and holds the scrambling bits; 0x10
    // sets the lower one. Each search resumes one byte past the last hit, so it can't find the
    // same packet again.
    for (auto it = std::search(ps.begin(), ps.end(), video.begin(), video.end()); it != ps.end();
         it = std::search(it + 1, ps.end(), video.begin(), video.end()))
        it[6] |= 0x10;
    const ContainerReport p = ProbeBytes(ps);
    EXPECT_EQ(p.Selection().streamId, 0xE0u);
    EXPECT_TRUE(p.scrambled);
}

}  // namespace
