// The output does not depend on where the input is cut: every cut of small
// files (clean, and with garbage that makes the demuxer search for sync), and
// random cuts of whole files.
#include <gtest/gtest.h>

#include <string>

#include "tests/demux/DemuxTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace QETDemux;
using namespace qet_demux_test;

struct SmallFile {
    const char* recipe;
    std::size_t bytes;    // the head kept: not a whole number of packets
    std::size_t garbage;  // bytes of garbage put in at a third of it (0: none)
};

TEST(DemuxCuts, EveryCutOfASmallFileGivesTheSameOutput) {
    const SmallFile files[] = {
        {"ts_mpeg2", 24000, 0},   {"ts_mpeg2", 24000, 301},   {"m2ts_mpeg2", 20000, 0}, {"dvd_mpeg2", 26000, 0},
        {"dvd_mpeg2", 26000, 97}, {"mpeg1_system", 16000, 0}, {"vcd", 12000, 0},        {"mplex_dvd", 20000, 0},
    };
    for (const SmallFile& f : files) {
        const Bytes whole = qet_test::ReadFileBytes(qet_test::TestStream(f.recipe));
        const VideoSelection selection = ProbeBytes(whole).Selection();
        Bytes head(whole.begin(), whole.begin() + std::ptrdiff_t(f.bytes));
        // Garbage with start-code prefixes and sync bytes in it, so that the
        // searches find false candidates.
        Bytes garbage(f.garbage);
        for (std::size_t i = 0; i < garbage.size(); ++i)
            garbage[i] = std::uint8_t(i % 5 == 0 ? 0x47 : i % 7 < 2 ? 0 : i);
        head.insert(head.begin() + std::ptrdiff_t(f.bytes / 3), garbage.begin(), garbage.end());
        const Demuxed reference = Demux(selection, head);
        ASSERT_FALSE(reference.es.runs.empty()) << f.recipe;
        EXPECT_EQ(reference.counters.syncLosses, f.garbage ? 1u : 0u) << f.recipe;
        for (std::size_t cut = 0; cut <= head.size(); ++cut)
            ASSERT_TRUE(SameOutput(Demux(selection, head, {cut}), reference))
                << f.recipe << " with " << f.garbage << " bytes of garbage, cut at " << cut;
    }
}

TEST(DemuxCuts, RandomCutsOfWholeFilesGiveTheSameOutput) {
    for (const std::string& name : MpegVideoContainers()) {
        const Bytes file = qet_test::ReadFileBytes(qet_test::TestStream(name));
        const VideoSelection selection = ProbeBytes(file).Selection();
        const Demuxed reference = Demux(selection, file);
        for (unsigned seed = 1; seed <= 12; ++seed) {
            const std::vector<std::size_t> cuts = RandomCuts(file.size(), seed);
            ASSERT_TRUE(SameOutput(Demux(selection, file, cuts), reference)) << name << ", seed " << seed;
        }
        // One byte at a time.
        std::vector<std::size_t> bytewise(200000);
        for (std::size_t i = 0; i < bytewise.size(); ++i) bytewise[i] = i + 1;
        const Bytes head(file.begin(), file.begin() + std::ptrdiff_t(std::min<std::size_t>(file.size(), 200000)));
        EXPECT_TRUE(SameOutput(Demux(selection, head, bytewise), Demux(selection, head))) << name;
    }
}

}  // namespace
