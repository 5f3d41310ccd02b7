// The auto pulldown request: one scan counts the facts and gives, bit for
// bit and wherever the pieces are cut, the index of the mode the facts call
// for (film for a stream in 3:2 cadence, else coded).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "indexer/FileScanner.h"
#include "indexer/FinalizeIndex.h"
#include "tests/indexer/IndependentIndex.h"
#include "tests/support/TestStreams.h"

namespace NM2VIndexer {
namespace {

using qet_indexer_test::Bits;
using QETSyntax::PulldownMode;
using Bytes = std::vector<std::uint8_t>;

// The index a scan gives, doubles by their bits.
struct Index {
    std::vector<std::int64_t> offsets, numbers, seek;
    std::vector<std::uint64_t> pts;
    std::uint64_t duration = 0;
    std::int64_t endTicks = 0;
    PulldownMode mode = PulldownMode::Coded;
    StreamFacts facts;
    bool operator==(const Index&) const = default;
};

Index Scan(const Bytes& bytes, PulldownMode mode, std::size_t piece) {
    CPieceScanner scanner;
    scanner.SetPulldown(mode);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        EXPECT_TRUE(scanner.ScanPiece(bytes.data() + at, std::uint32_t(std::min(piece, bytes.size() - at)), at));
    EXPECT_TRUE(scanner.Finish());
    const ScanState& s = scanner.State();
    Index r;
    for (std::uint32_t i = 0; i < s.offsetTable.Length(); ++i) r.offsets.push_back(s.offsetTable[i]);
    for (std::uint32_t i = 0; i < s.ptsTable.Length(); ++i) r.pts.push_back(Bits(s.ptsTable[i]));
    for (std::uint32_t i = 0; i < s.pictureNumbers.Length(); ++i) r.numbers.push_back(s.pictureNumbers[i]);
    SeekTable seek;
    double duration = 0.0;
    EXPECT_TRUE(FinalizeIndex(seek, s, &duration));
    for (std::uint32_t i = 0; i < seek.Length(); ++i) r.seek.push_back(seek[i]);
    r.duration = Bits(duration);
    r.endTicks = s.endTicks;
    r.mode = s.pulldown;
    EXPECT_TRUE(s.factsKnown);
    r.facts = s.facts;
    return r;
}

// Every sequence extension's progressive_sequence set: repeat_first_field
// then repeats whole frames, which film mode honours.
Bytes ProgressiveSequence(Bytes b) {
    for (std::size_t i = 0; i + 5 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == 0xB5 && (b[i + 4] >> 4) == 1) b[i + 5] |= 0x08;
    return b;
}

struct Stream {
    std::string name;
    Bytes bytes;
};

std::vector<Stream> Streams() {
    std::vector<Stream> streams;
    for (const std::string& name : qet_test::TestStreamNames())
        streams.push_back({name, qet_test::ReadFileBytes(qet_test::TestStream(name))});
    for (const char* file : {"conf-sony-ct1.m2v", "conf-tcela-8-fp-dp.m2v", "conf-walken-repeat-sequence-aspect.m2v",
                             "conf-mei2-stream17.m2v"})
        if (const std::string path = qet_test::CorpusStream(file); !path.empty())
            streams.push_back({file, qet_test::ReadFileBytes(path)});
    const Bytes pulldown = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown"));
    const Bytes odd = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown_odd"));
    Bytes broken = pulldown;
    broken.insert(broken.end(), odd.begin(), odd.end());
    broken.insert(broken.end(), pulldown.begin(), pulldown.end());
    streams.push_back({"pulldown_broken_cadence", broken});
    streams.push_back({"pulldown_progressive", ProgressiveSequence(pulldown)});
    // Mostly film, then a plain stream: under 95 % in cadence.
    Bytes mixed = pulldown;
    const Bytes plain = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_ntsc"));
    mixed.insert(mixed.end(), plain.begin(), plain.end());
    streams.push_back({"pulldown_then_plain", mixed});
    return streams;
}

TEST(AutoPulldownScan, GivesTheIndexOfTheModeTheFactsCallFor) {
    std::set<PulldownMode> decided;
    int codedUnlikeHonour = 0;  // coded decisions whose index honour would time otherwise
    for (const Stream& s : Streams()) {
        SCOPED_TRACE(s.name);
        const Index automatic = Scan(s.bytes, PulldownMode::Auto, s.bytes.size() + 1);
        const PulldownMode want = automatic.facts.IsFilm() ? PulldownMode::Film : PulldownMode::Coded;
        EXPECT_EQ(automatic.mode, want);
        decided.insert(automatic.mode);
        const Index chosen = Scan(s.bytes, want, s.bytes.size() + 1);
        EXPECT_EQ(automatic, chosen);
        const Index honour = Scan(s.bytes, PulldownMode::Honour, s.bytes.size() + 1);
        // The facts do not depend on the mode.
        EXPECT_EQ(honour.facts, automatic.facts);
        codedUnlikeHonour += want == PulldownMode::Coded && honour.pts != automatic.pts;
        for (std::size_t piece : {std::size_t(4099), std::size_t(65536)})
            EXPECT_EQ(Scan(s.bytes, PulldownMode::Auto, piece), automatic) << "pieces of " << piece;
    }
    // Both roads were taken.
    EXPECT_EQ(decided, (std::set<PulldownMode>{PulldownMode::Coded, PulldownMode::Film}));
    EXPECT_GT(codedUnlikeHonour, 0);
}

}  // namespace
}  // namespace NM2VIndexer
