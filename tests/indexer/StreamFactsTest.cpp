// The facts the scan counts beside the index: by hand on a small stream, as a
// plain count of the file's bytes has them on real streams, and as ffprobe
// sees the pictures it decodes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "indexer/FileScanner.h"
#include "tests/indexer/ScanTables.h"
#include "tests/indexer/StreamBytes.h"
#include "tests/indexer/StreamFactsModel.h"
#include "tests/support/TestStreams.h"

namespace NM2VIndexer {
namespace {

using qet_indexer_test::Bytes;
using qet_indexer_test::kB;
using qet_indexer_test::kI;
using qet_indexer_test::kP;
using qet_indexer_test::StreamBytes;

std::string Describe(const StreamFacts& f) {
    std::ostringstream o;
    o << "frames " << f.codedFrames << " fields " << f.codedFields << " pictures " << f.pictures << " rff "
      << f.repeatFirstField << " tff " << f.topFieldFirst << " progressive " << f.progressiveFrame << " in cadence "
      << f.inCadence;
    return o.str();
}

StreamFacts ScanFacts(const std::string& path) {
    CPieceScanner scanner;
    EXPECT_TRUE(ScanFile(std::u16string(path.begin(), path.end()), 4099, scanner)) << path;
    EXPECT_TRUE(scanner.State().factsKnown);
    return scanner.State().facts;
}

TEST(StreamFactsCount, PicturesInDisplayOrderWithFieldPairsOnce) {
    StreamBytes b;
    b.SequenceHeader(4);
    b.GroupHeader(true);
    // Coded order I2 B0 B1 P5 (a field pair) B3 B4; picture coding
    // extensions with repeat_first_field (and top_field_first) and
    // progressive_frame as given.
    b.Picture(2, kI);
    b.PictureCoding(3, true, true);
    b.Slice();
    b.Picture(0, kB);
    b.PictureCoding(3, false, true);
    b.Picture(1, kB);
    b.PictureCoding(3, true, true);
    b.Picture(5, kP);
    b.PictureCoding(1);  // top field first, not progressive
    b.Slice();
    b.Picture(5, kP);
    b.PictureCoding(2);
    b.Picture(3, kB);
    b.PictureCoding(3, false, false);
    b.Picture(4, kB);
    b.PictureCoding(3, true, true);
    // Another group, one picture without an extension (MPEG-1: a
    // progressive frame).
    b.GroupHeader();
    b.Picture(0, kI);
    b.Slice();
    qet_indexer_test::ScanTables scan;
    scan.All(b.bytes());
    ASSERT_TRUE(scan.state.factsKnown);
    const StreamFacts& f = scan.state.facts;
    EXPECT_EQ(f.codedFrames, 6);
    EXPECT_EQ(f.codedFields, 2);
    EXPECT_DOUBLE_EQ(f.CodedPictures(), 7.0);
    EXPECT_EQ(f.pictures, 7);
    EXPECT_EQ(f.repeatFirstField, 3);
    EXPECT_EQ(f.topFieldFirst, 4);
    EXPECT_EQ(f.progressiveFrame, 5);
    // Display order B0 B1 I2 B3 B4 P5 | I0 repeats 0 1 1 0 1 0 | 0: four
    // changes, and the first picture with them.
    EXPECT_EQ(f.inCadence, 5);
    EXPECT_FALSE(f.IsFilm());
    EXPECT_EQ(f, qet_indexer_test::ModelFacts(b.bytes())) << Describe(qet_indexer_test::ModelFacts(b.bytes()));
}

TEST(StreamFactsCount, FilmRuleWantsRepeatsAndNinetyFivePercentInCadence) {
    StreamFacts f;
    f.pictures = 100;
    f.inCadence = 95;
    EXPECT_FALSE(f.IsFilm()) << "no picture repeats a field";
    f.repeatFirstField = 50;
    EXPECT_TRUE(f.IsFilm());
    f.inCadence = 94;
    EXPECT_FALSE(f.IsFilm());
    EXPECT_FALSE(StreamFacts().IsFilm());
}

std::vector<std::string> RealStreams() {
    std::vector<std::string> paths;
    for (const std::string& name : qet_test::TestStreamNames()) paths.push_back(qet_test::TestStream(name));
    for (const char* file : {"conf-compcore-ccm1.m1v", "conf-mei2-stream17.m2v", "conf-sony-ct1.m2v",
                             "conf-tcela-18-d-pict.m1v", "conf-tcela-8-fp-dp.m2v", "conf-tek7-422-smallslices.m2v",
                             "conf-walken-interlaced-12x12.m2v", "conf-walken-repeat-sequence-aspect.m2v"}) {
        const std::string path = qet_test::CorpusStream(file);
        if (!path.empty()) paths.push_back(path);
    }
    // A cadence broken where two pulldown streams meet.
    Bytes joined = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown"));
    const Bytes odd = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2enc_pulldown_odd"));
    joined.insert(joined.end(), odd.begin(), odd.end());
    joined.insert(joined.end(), odd.begin(), odd.end());
    const std::string broken = qet_test::TempDir() + "/broken_cadence.m2v";
    qet_test::WriteFileBytes(broken, joined);
    paths.push_back(broken);
    return paths;
}

TEST(StreamFactsCount, RealStreamsAsAPlainCountOfTheirBytes) {
    for (const std::string& path : RealStreams()) {
        SCOPED_TRACE(path);
        const StreamFacts want = qet_indexer_test::ModelFacts(qet_test::ReadFileBytes(path));
        const StreamFacts got = ScanFacts(path);
        EXPECT_EQ(got, want) << Describe(got) << "\nwant " << Describe(want);
        EXPECT_GT(got.pictures, 0);
    }
}

// ffprobe's frames, each as "interlaced_frame=0|top_field_first=0|repeat_pict=0".
std::vector<std::string> FfprobeFrames(const std::string& path) {
    std::string out;
    qet_test::RunCommand(
        "ffprobe -v error -show_frames -show_entries frame=interlaced_frame,top_field_first,repeat_pict "
        "-of compact=p=0 '" +
            path + "' 2>/dev/null",
        &out);
    std::vector<std::string> frames;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("interlaced_frame=", 0) == 0) frames.push_back(line);
    return frames;
}

TEST(StreamFactsCount, ShownPicturesAndTheirFlagsAreFfprobes) {
    // Streams whose every picture libavcodec gives out: interlaced and
    // progressive, field pictures, soft telecine, MPEG-1.
    std::vector<std::string> paths;
    for (const char* name :
         {"mpeg2enc_pulldown", "mpeg2_interlaced", "mpeg2_pal_closed", "mpeg1_cif", "mpeg2enc_mpeg1"})
        paths.push_back(qet_test::TestStream(name));
    for (const char* file : {"conf-sony-ct1.m2v", "conf-tcela-8-fp-dp.m2v"})
        if (const std::string path = qet_test::CorpusStream(file); !path.empty()) paths.push_back(path);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::vector<std::string> frames = FfprobeFrames(path);
        ASSERT_FALSE(frames.empty());
        StreamFacts want;
        want.pictures = static_cast<std::int64_t>(frames.size());
        for (const std::string& f : frames) {
            want.progressiveFrame += f.find("interlaced_frame=0") != std::string::npos;
            want.topFieldFirst += f.find("top_field_first=1") != std::string::npos;
            want.repeatFirstField += f.find("repeat_pict=0") == std::string::npos;
        }
        const StreamFacts got = ScanFacts(path);
        EXPECT_EQ(got.pictures, want.pictures);
        EXPECT_EQ(got.progressiveFrame, want.progressiveFrame);
        EXPECT_EQ(got.topFieldFirst, want.topFieldFirst);
        EXPECT_EQ(got.repeatFirstField, want.repeatFirstField);
    }
}

}  // namespace
}  // namespace NM2VIndexer
