// The scanner and finalisation on streams made by real encoders and on
// conformance streams, checked against an independent parse and ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "indexer/FileScanner.h"
#include "indexer/FinalizeIndex.h"
#include "indexer/ProbeStream.h"
#include "indexer/ScanChunk.h"
#include "platform/File.h"
#include "tests/indexer/IndependentIndex.h"
#include "tests/support/TestStreams.h"

namespace NM2VIndexer {
namespace {

using qet_indexer_test::Bits;
using Bytes = std::vector<std::uint8_t>;

// One parameter of the suite. The name goes to TestStream or, with fromCorpus set, to
// CorpusStream. The comparison with the independent model runs for both kinds, while the flags and
// the rate switch on extra checks that hold only for streams of known make-up.
struct StreamCase {
    std::string name;
    double rate;       // 0: not checked
    bool seqEveryGop;  // every GOP opens with a sequence header: ffprobe's I count applies
    bool fromCorpus;
    bool closedGop = false;  // every entry's I picture has the same temporal reference
};

// gtest prints the parameter of a failing case through this operator; without it the struct would
// appear as a dump of its raw bytes.
std::ostream& operator<<(std::ostream& o, const StreamCase& c) { return o << c.name; }

std::vector<StreamCase> Cases() {
    // Written as quotients because the test compares the scanner's rate bit for bit; a rounded
    // literal such as 29.97 would differ from 30000 / 1001.
    const double film = 24000.0 / 1001.0, ntsc = 30000.0 / 1001.0, fast = 60000.0 / 1001.0;
    std::vector<StreamCase> c = {
        {"mpeg2_pal_open", 25.0, true, false},   {"mpeg2_pal_closed", 25.0, true, false, true},
        {"mpeg2_ntsc", ntsc, true, false},       {"mpeg2_film", film, true, false},
        {"mpeg2_50p", 50.0, true, false},        {"mpeg2_5994", fast, true, false},
        {"mpeg2_no_b", 25.0, true, false, true}, {"mpeg2_interlaced", 25.0, true, false},
        {"mpeg1_cif", 25.0, true, false},        {"mpeg1_ntsc", ntsc, true, false},
        {"mpeg2enc_pal", 25.0, false, false},    {"mpeg2enc_ntsc_closed", ntsc, true, false, true},
        {"mpeg2enc_film", film, true, false},    {"mpeg2enc_mpeg1", 25.0, false, false},
    };
    for (const char* f :
         {"conf-sony-ct1.m2v", "conf-tcela-8-fp-dp.m2v", "conf-tcela-18-d-pict.m1v", "conf-compcore-ccm1.m1v",
          "conf-walken-repeat-sequence-aspect.m2v", "conf-tek7-422-smallslices.m2v", "conf-walken-interlaced-12x12.m2v",
          "conf-mei2-stream17.m2v"})
        c.push_back({f, 0.0, false, true});
    return c;
}

// ffprobe's picture type of every decoded frame, one line each.
std::vector<std::string> FfprobePictureTypes(const std::string& path) {
    // Starts empty, so a command that prints nothing gives no lines and both counts below become
    // 0.
    std::string out;
    qet_test::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 '" + path + "'", &out);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t FfprobeIntraCount(const std::string& path) {
    const auto types = FfprobePictureTypes(path);
    // rfind with position 0 tries only the start of the line, so this is a prefix test: "I"
    // counts, and so does "I," with a trailing separator.
    return std::count_if(types.begin(), types.end(), [](const std::string& t) { return t.rfind("I", 0) == 0; });
}

std::size_t FfprobeFrameCount(const std::string& path) {
    const auto types = FfprobePictureTypes(path);
    // Blank lines stay in the list as empty strings and must not count as frames.
    return std::count_if(types.begin(), types.end(), [](const std::string& t) { return !t.empty(); });
}

class RealStreamIndex : public ::testing::TestWithParam<StreamCase> {};

TEST_P(RealStreamIndex, EntriesTimesAndSeekTable) {
    const StreamCase& c = GetParam();
    const std::string path = c.fromCorpus ? qet_test::CorpusStream(c.name) : qet_test::TestStream(c.name);
    QET_SKIP_WITHOUT_CORPUS(path);
    const Bytes bytes = qet_test::ReadFileBytes(path);
    ASSERT_FALSE(bytes.empty());

    CPieceScanner scanner;
    ASSERT_TRUE(ScanFile(QETPlatform::Utf8ToUtf16(path), 52428800, scanner));
    const ScanState& st = scanner.State();
    // The model parses the same bytes in one go from memory, while the scanner reads the file in
    // pieces.
    const qet_indexer_test::ModelScan m = qet_indexer_test::ModelScanBytes(bytes.data(), bytes.size());

    // Entries: every I picture right after a sequence header (a GOP header between or not).
    const std::uint32_t n = st.ptsTable.Length();
    // Fatal on a mismatch, because the loop below uses the scanner's index on the model's entries.
    ASSERT_EQ(n, m.entries.size());
    if (!c.fromCorpus) {
        EXPECT_GE(n, c.seqEveryGop ? 2u : 1u);
    }
    EXPECT_EQ(st.offsetTable.Length(), n);
    EXPECT_EQ(st.temporalReferenceTable.Length(), n);
    EXPECT_EQ(st.groupLengthTable.Length(), n);
    if (c.seqEveryGop) {
        EXPECT_EQ(n, FfprobeIntraCount(path));
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::int64_t off = st.offsetTable[i];
        // This bound and the next one guard the four byte reads that follow; a bad offset ends the
        // test instead of reading outside the buffer.
        ASSERT_GE(off, 0);
        ASSERT_LE(std::uint64_t(off) + 4, bytes.size());
        EXPECT_TRUE(bytes[off] == 0 && bytes[off + 1] == 0 && bytes[off + 2] == 1 && bytes[off + 3] == 0xB3)
            << "entry " << i << " at " << off;
        if (i > 0) {
            EXPECT_GT(off, st.offsetTable[i - 1]);
        }
        EXPECT_EQ(off, m.entries[i].offset);
        EXPECT_EQ(Bits(st.ptsTable[i]), Bits(m.entries[i].pts)) << "entry " << i;
        EXPECT_EQ(st.temporalReferenceTable[i], m.entries[i].temporalReference);
        EXPECT_EQ(st.groupLengthTable[i], m.entries[i].groupLength);
    }
    EXPECT_EQ(st.groupCount, m.groupCount);
    EXPECT_EQ(st.endTicks, m.endTicks);
    std::vector<std::int64_t> numbers;
    for (std::uint32_t i = 0; i < st.pictureNumbers.Length(); ++i) numbers.push_back(st.pictureNumbers[i]);
    EXPECT_EQ(numbers, m.pictureNumbers);
    EXPECT_EQ(Bits(st.runningTime), Bits(m.running));
    EXPECT_EQ(st.frameRateValid, m.rateValid);
    if (c.rate != 0.0) {
        EXPECT_TRUE(st.frameRateValid);
        EXPECT_EQ(Bits(st.frameRate), Bits(c.rate));
    }

    // Finalisation, to the bit.
    SeekTable seek;
    // An impossible duration, so a FinalizeIndex that returns true without storing a result is
    // noticed.
    double duration = -1.0;
    ASSERT_TRUE(FinalizeIndex(seek, st, &duration));
    std::vector<double> pts;
    for (const auto& e : m.entries) pts.push_back(e.pts);
    const auto f = qet_indexer_test::ModelFinalize(pts, m.endMs);
    EXPECT_EQ(Bits(duration), Bits(f.duration));
    ASSERT_EQ(std::vector<std::int64_t>(seek.Data(), seek.Data() + seek.Length()), f.seek);
    if (n > 0) {
        // The division is truncated and one is added: 1200 ms gives 2 + 1 = 3 elements, and
        // exactly 1000 ms also gives 3.
        EXPECT_EQ(seek.Length(), std::uint32_t(duration / 500.0) + 1);
        EXPECT_EQ(seek[0], 0);
    }

    // Encoder streams, frame pictures only: every picture header is one frame
    // and every picture is shown, so the end is pictures x F; an entry's I is
    // shown after every picture before it in the stream and after its own
    // leading B-pictures, whose count is the I's temporal reference.
    if (!c.fromCorpus) {
        const double F = 1000.0 / st.frameRate;
        // Duration runs from the first entry, not from the first picture: 50 pictures at 25 fps
        // with the first entry at 80 ms give 2000 - 80 = 1920 ms. The tolerance absorbs rounding
        // in the products.
        EXPECT_NEAR(duration, double(m.pictures) * F - st.ptsTable[0], 1e-6) << m.pictures << " pictures";
        EXPECT_EQ(m.shownPictures, m.pictures);
        std::uint64_t before = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            before += st.groupLengthTable[i];
            // Only the first entry can start at its leading B-pictures instead of its I. With
            // temporal reference 2 at 25 fps and nothing before it, it lies at 0 ms if closed and
            // at 80 ms if open.
            const bool closedFirst = i == 0 && st.ptsTable[0] == double(before) * F;
            const double leading = closedFirst ? 0.0 : double(st.temporalReferenceTable[i]);
            EXPECT_NEAR(st.ptsTable[i], (double(before) + leading) * F, 1e-6) << "entry " << i;
        }
        if (c.closedGop) {
            EXPECT_EQ(st.ptsTable[0], 0.0);  // the first group's leading B-pictures are shown from 0
        }
        // The pictures given out from the first entry on: what ffmpeg decodes.
        ASSERT_EQ(numbers.size(), std::size_t(n) + 1);
        // The last number is the total count, stored after one number per entry; the length check
        // above also ensures that back() has an element.
        EXPECT_EQ(std::size_t(numbers.back()), FfprobeFrameCount(path));
    }

    // The probe finds the same first entry.
    double timeBase = -7.0;
    // A stream without entries still returns None and leaves the preset -7.0 in place.
    EXPECT_EQ(ProbeStream(QETPlatform::Utf8ToUtf16(path), timeBase), QETPlatform::ErrorCode::None);
    EXPECT_EQ(timeBase, n > 0 ? st.ptsTable[0] : -7.0);
}

// Scans once with large pieces and again with small ones; tables and closing state must agree, so
// headers cut by a piece border have to be found just as whole ones are.
TEST_P(RealStreamIndex, PieceSizeDoesNotMatter) {
    const StreamCase& c = GetParam();
    const std::string path = c.fromCorpus ? qet_test::CorpusStream(c.name) : qet_test::TestStream(c.name);
    QET_SKIP_WITHOUT_CORPUS(path);
    CPieceScanner whole;
    ASSERT_TRUE(ScanFile(QETPlatform::Utf8ToUtf16(path), 52428800, whole));
    for (std::uint32_t piece : {1021u, 40000u}) {
        CPieceScanner cut;
        ASSERT_TRUE(ScanFile(QETPlatform::Utf8ToUtf16(path), piece, cut));
        EXPECT_TRUE(cut.Offsets() == whole.Offsets()) << piece;
        EXPECT_TRUE(cut.Pts() == whole.Pts()) << piece;
        EXPECT_TRUE(cut.TemporalReferences() == whole.TemporalReferences()) << piece;
        EXPECT_TRUE(cut.GroupLengths() == whole.GroupLengths()) << piece;
        // The tables end at the last entry, so these two values cover the pictures after it.
        EXPECT_EQ(cut.State().groupCount, whole.State().groupCount);
        EXPECT_EQ(Bits(cut.State().runningTime), Bits(whole.State().runningTime));
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RealStreamIndex, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             std::string s;
                             // gtest accepts only letters, digits and underscores here:
                             // "conf-sony-ct1.m2v" becomes "conf_sony_ct1_m2v". Names must stay
                             // distinct after this replacement. The cast keeps a negative char out
                             // of isalnum, where it would be undefined.
                             for (char ch : info.param.name) s += std::isalnum((unsigned char)ch) ? ch : '_';
                             return s;
                         });

}  // namespace
}  // namespace NM2VIndexer
