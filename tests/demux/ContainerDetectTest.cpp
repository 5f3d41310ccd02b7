// Container detection: every recipe by its kind, captures that start inside
// a packet, short heads, and elementary streams that must stay elementary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "demux/ContainerProbe.h"
#include "tests/demux/DemuxTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace QETDemux;
using qet_demux_test::Bytes;

// Checks which container kind is recognised from the head of a file and at which byte the
// container is said to start. Detect hands over at most kContainerProbeBytes of a buffer, and
// tests compare both the returned kind and the offset written through the pointer. Inputs are
// recorded recipes, the same recipes cut at chosen bytes, and small heads built by hand to sit on
// either side of a rule. Elementary goes with offset 0 throughout, and the tags that stand for the
// kinds are checked last.
ContainerKind Detect(const Bytes& b, std::uint64_t* first) {
    return DetectContainer(b.data(), std::min(b.size(), kContainerProbeBytes), first);
}

// A hand-made head with the kind and start offset it must give; Elementary rows expect offset 0.
struct HeadCase {
    const char* name;
    Bytes head;
    ContainerKind kind;
    std::uint64_t first;
};

void ExpectDetected(const std::vector<HeadCase>& cases) {
    for (const HeadCase& c : cases) {
        // Preset to a value no row expects, so a detector that leaves the offset unwritten fails
        // even where 0 is wanted.
        std::uint64_t first = 77;
        EXPECT_EQ(Detect(c.head, &first), c.kind) << c.name;
        EXPECT_EQ(first, c.first) << c.name;
    }
}

TEST(DetectContainer, EveryRecipeByItsKindFromItsFirstByte) {
    const struct {
        const char* name;
        ContainerKind kind;
    } cases[] = {
        {"ts_mpeg2", ContainerKind::TransportStream},
        {"m2ts_mpeg2", ContainerKind::M2ts},
        {"ts_two_programs", ContainerKind::TransportStream},
        {"ts_audio_only", ContainerKind::TransportStream},
        {"vob_mpeg2_ac3", ContainerKind::ProgramStream},
        {"dvd_mpeg2", ContainerKind::ProgramStream},
        {"svcd", ContainerKind::ProgramStream},
        {"mplex_dvd", ContainerKind::ProgramStream},
        {"mpeg1_system", ContainerKind::SystemStream},
        {"vcd", ContainerKind::SystemStream},
    };
    for (const auto& c : cases) {
        const Bytes b = qet_test::ReadFileBytes(qet_test::TestStream(c.name));
        std::uint64_t first = 99;
        EXPECT_EQ(Detect(b, &first), c.kind) << c.name;
        EXPECT_EQ(first, 0u) << c.name;
    }
}

// A capture cut anywhere: the first whole packet (transport) or the next
// pack header (program) is where the container starts.
TEST(DetectContainer, CaptureThatStartsInsideAPacket) {
    for (const char* name : {"ts_mpeg2", "m2ts_mpeg2"}) {
        const Bytes b = qet_test::ReadFileBytes(qet_test::TestStream(name));
        // The first letter of the recipe's name tells the two packet sizes apart: M2TS packets
        // carry four bytes ahead of the 188.
        const std::size_t packet = name[0] == 'm' ? 192 : 188;
        // Goes up to and including a full packet, where the cut falls on a packet start again and
        // the offset must return to 0.
        for (std::size_t drop = 0; drop <= packet; ++drop) {
            const Bytes cut(b.begin() + std::ptrdiff_t(drop), b.end());
            std::uint64_t first = 999;
            ASSERT_EQ(Detect(cut, &first), name[0] == 'm' ? ContainerKind::M2ts : ContainerKind::TransportStream)
                << name << " from " << drop;
            // The bytes left of the cut packet. For 188-byte packets, a drop of 1 gives 187; the
            // outer remainder turns 188 into 0 for drops of 0 and 188.
            EXPECT_EQ(first, (packet - drop % packet) % packet) << name << " from " << drop;
        }
    }
    const Bytes vob = qet_test::ReadFileBytes(qet_test::TestStream("vob_mpeg2_ac3"));
    const Bytes pack = {0, 0, 1, 0xBA};
    // 1 and 3 cut into the first pack's start code, while 4 and 5 remove it whole and leave the
    // rest of its header in front. The last three straddle the 2048-byte mark.
    for (std::size_t drop : {1, 3, 4, 5, 700, 2047, 2048, 2049}) {
        const Bytes cut(vob.begin() + std::ptrdiff_t(drop), vob.end());
        // The expected start is searched for in the cut bytes themselves, so the test needs no
        // fixed pack size.
        const auto next = std::search(cut.begin(), cut.end(), pack.begin(), pack.end());
        std::uint64_t first = 0;
        EXPECT_EQ(Detect(cut, &first), ContainerKind::ProgramStream) << drop;
        EXPECT_EQ(first, std::uint64_t(next - cut.begin())) << drop;
    }
}

// Sync bytes every packet: eight make a transport stream when the head has
// room for them, all there are when it has not, and a head shorter than two
// packets counts only from its first byte.
TEST(DetectContainer, PacketsInSyncThatMakeATransportStream) {
    // Fills a head with zeros and sets sync bytes alone. With 192-byte packets the sync sits four
    // bytes into the packet: from offset 50 the first is at 54 and the next at 246, yet the
    // reported start must be 50.
    auto grid = [](std::size_t size, std::size_t offset, std::size_t packet, int syncs) {
        Bytes b(size, 0);
        for (int k = 0; k < syncs; ++k) b[offset + (packet - 188) + std::size_t(k) * packet] = 0x47;
        return b;
    };
    // Twenty packets leave room for eight syncs, so seven are too few. The 574-byte heads hold
    // just three packets from offset 10, so there three suffice and two don't. At 193 bytes, less
    // than two packets, a sync at byte 5 doesn't count.
    ExpectDetected({
        {"eight of twenty", grid(20 * 188, 0, 188, 8), ContainerKind::TransportStream, 0},
        {"seven of twenty", grid(20 * 188, 0, 188, 7), ContainerKind::Elementary, 0},
        {"eight from 100", grid(20 * 188, 100, 188, 8), ContainerKind::TransportStream, 100},
        {"all three of three", grid(3 * 188 + 10, 10, 188, 3), ContainerKind::TransportStream, 10},
        {"two of three", grid(3 * 188 + 10, 10, 188, 2), ContainerKind::Elementary, 0},
        {"one packet", grid(188, 0, 188, 1), ContainerKind::TransportStream, 0},
        {"one packet from 5", grid(193, 5, 188, 1), ContainerKind::Elementary, 0},
        {"eight M2TS", grid(20 * 192, 0, 192, 8), ContainerKind::M2ts, 0},
        {"eight M2TS from 50", grid(20 * 192, 50, 192, 8), ContainerKind::M2ts, 50},
        {"nothing", Bytes(20 * 188, 0x47 ^ 0xFF), ContainerKind::Elementary, 0},
        {"empty", Bytes(), ContainerKind::Elementary, 0},
    });
}

// The byte after the pack start code decides: leading bits 01, as in 0x44, mean MPEG-2, and 0010,
// as in 0x21, mean MPEG-1. Without that byte, or with other bits, the code alone is no proof of a
// container.
TEST(DetectContainer, PackHeaderMarkersTellSystemFromProgramStreams) {
    ExpectDetected({
        {"MPEG-2 pack", {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8}, ContainerKind::ProgramStream, 0},
        {"MPEG-1 pack", {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91}, ContainerKind::SystemStream, 0},
        {"after video", {0, 0, 1, 0xB3, 9, 9, 0, 0, 1, 0xBA, 0x44, 0}, ContainerKind::ProgramStream, 6},
        {"neither form", {0, 0, 1, 0xBA, 0x00, 0, 1, 0, 1, 0x80, 0x1B, 0x91}, ContainerKind::Elementary, 0},
        {"cut after the code", {0, 0, 1, 0xBA}, ContainerKind::Elementary, 0},
        {"no pack", {0, 0, 1, 0xB3, 0, 0, 1, 0xB8, 0, 0, 1, 0xE0}, ContainerKind::Elementary, 0},
    });
}

TEST(DetectContainer, ElementaryStreamsStayElementary) {
    std::vector<std::string> paths;
    for (const std::string& name : qet_test::TestStreamNames()) paths.push_back(qet_test::TestStream(name));
    for (const std::string& name : qet_demux_test::MpegVideoContainers())
        paths.push_back(qet_test::FfmpegVideoOf(qet_test::TestStream(name)));
    // With an error code a missing corpus directory gives an empty range instead of an exception,
    // so the corpus is optional.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(QET_CORPUS_DIR, ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".m2v" || ext == ".m1v") paths.push_back(entry.path().string());
    }
    paths.push_back(std::string(QET_SOURCE_DIR) + "/samples/sample.m2v");
    for (const std::string& path : paths) {
        const Bytes b = qet_test::ReadFileBytes(path);
        // An empty buffer also counts as Elementary, so an unreadable file would pass the checks
        // below without testing anything.
        ASSERT_FALSE(b.empty()) << path;
        std::uint64_t first = 5;
        EXPECT_EQ(Detect(b, &first), ContainerKind::Elementary) << path;
        EXPECT_EQ(first, 0u) << path;
        EXPECT_EQ(qet_demux_test::ProbeBytes(b).video, -1) << path;
    }
}

TEST(ContainerKind, NamesAndTagsRoundTrip) {
    for (ContainerKind kind : {ContainerKind::Elementary, ContainerKind::SystemStream, ContainerKind::ProgramStream,
                               ContainerKind::TransportStream, ContainerKind::M2ts}) {
        ContainerKind back = ContainerKind::Elementary;
        ASSERT_TRUE(ContainerKindFromTag(ContainerKindTag(kind), &back)) << ContainerKindName(kind);
        EXPECT_EQ(back, kind);
    }
    EXPECT_EQ(ContainerKindName(ContainerKind::M2ts), "MPEG-2 transport stream (M2TS)");
    EXPECT_EQ(ContainerKindTag(ContainerKind::SystemStream), "system");
    // Tags match exactly, including case and trailing blanks. The null pointer also requires that
    // a rejected tag writes no result.
    for (const char* bad : {"", "TS", "ts ", "mpeg"}) EXPECT_FALSE(ContainerKindFromTag(bad, nullptr)) << bad;
}

}  // namespace
