// The damage tally (IQETm2vDeliveryDamage) as the decoder judges it, reading
// a stream without random-access entries, and repositioning into an entry
// whose intra picture is damaged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/reader/DeliveryTestSupport.h"
#include "tests/reader/OpenFileTestSupport.h"
#include "tests/support/StreamEdits.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace delivery_test;
using qet_test::StreamBytes;

struct Tally {
    LONGLONG damaged = -1, lost = -1, rejected = -1;
};

Tally DamageOf(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vDeliveryDamage> damage;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vDeliveryDamage, damage.put_void()), S_OK);
    Tally t;
    if (damage) {
        EXPECT_EQ(damage->GetDamage(&t.damaged, &t.lost, &t.rejected), S_OK);
    }
    return t;
}

std::string Edited(const std::string& name, const StreamBytes& bytes) {
    const std::string path = qet_test::TempDir() + "/" + name + ".m2v";
    qet_test::WriteFileBytes(path, bytes);
    return path;
}

StreamBytes Bytes(const std::string& recipe) { return qet_test::ReadFileBytes(qet_test::TestStream(recipe)); }

std::vector<std::string> Md5s(const std::vector<Delivered>& frames) {
    std::vector<std::string> out;
    for (const Delivered& d : frames) out.push_back(d.md5);
    return out;
}

struct LegalCase {
    std::string name;
    std::string path;
};

// Streams that decode whole: encoders' output, conformance streams (field
// pictures, a size change, sequence ends, slices of one macroblock), and one
// on which libavcodec logs an error for every picture it decodes right.
TEST(DeliveryDamage, LegalStreamsKeepTheTallyAtZero) {
    std::vector<LegalCase> cases;
    for (const char* recipe : {"mpeg2_pal_open", "mpeg2_interlaced", "mpeg1_cif", "mpeg2enc_pulldown", "mpeg2_422"})
        cases.push_back({recipe, qet_test::TestStream(recipe)});
    for (const char* file : {"conf-sony-ct1.m2v", "conf-walken-repeat-sequence-aspect.m2v", "conf-mei2-stream17.m2v",
                             "conf-tcela-8-fp-dp.m2v", "conf-tek7-422-smallslices.m2v", "conf-compcore-ccm1.m1v"}) {
        const std::string path = qet_test::CorpusStream(file);
        if (!path.empty()) cases.push_back({file, path});
    }
    const std::string flagged =
        Edited("interlaced_flag", qet_test::InterlacedFlagInProgressiveSequence(Bytes("mpeg2_no_b")));
    cases.push_back({"interlaced_flag", flagged});
    for (const LegalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<Im2vFile3> reader = reader_test::NewReader();
        ASSERT_EQ(Open(reader, c.path), S_OK);
        const std::vector<Delivered> frames = ReadToEnd(reader);
        ASSERT_FALSE(frames.empty());
        const Tally t = DamageOf(reader);
        EXPECT_EQ(t.damaged, 0);
        EXPECT_EQ(t.lost, 0);
        EXPECT_EQ(t.rejected, 0);
    }
    // The flagged stream's pictures are the encoder's own.
    ComPtr<Im2vFile3> reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, flagged), S_OK);
    EXPECT_EQ(Md5s(ReadToEnd(reader)), qet_test::FrameMd5s(qet_test::TestStream("mpeg2_no_b")));
}

TEST(DeliveryDamage, DamagedStreamsAreTallied) {
    struct Case {
        std::string name;
        StreamBytes bytes;
        bool damaged, lost, rejected;
    };
    const StreamBytes open = Bytes("mpeg2_pal_open");
    const std::vector<Case> cases = {
        {"intra_as_predictive", qet_test::IntraCodedAsPredictive(open), true, false, false},
        {"cut_in_last_intra", qet_test::CutInsideLastIntraPicture(open), true, false, false},
        // Slices far too small for the pictures the headers declare: libavcodec
        // refuses most of them.
        {"huge_declared_size", qet_test::DeclaredPictureSize(Bytes("mpeg2_no_b"), 4800, 12768), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<Im2vFile3> reader = reader_test::NewReader();
        ASSERT_EQ(Open(reader, Edited(c.name, c.bytes)), S_OK);
        ReadToEnd(reader);
        const Tally t = DamageOf(reader);
        EXPECT_EQ(t.damaged > 0, c.damaged) << t.damaged;
        EXPECT_EQ(t.lost > 0, c.lost) << t.lost;
        EXPECT_EQ(t.rejected > 0, c.rejected) << t.rejected;
    }
}

// Intra pictures declared 352x4096 from 176x144 slices: libavcodec refuses
// most packets, and the last picture it decoded waits behind them to the
// end of the stream.  Every picture it gives out is delivered (one slice
// thread, whose concealment is ffmpeg's).
TEST(DeliveryDamage, APictureHeldBehindRefusedPacketsIsDelivered) {
    const std::string small = qet_test::TempDir() + "/intra.m2v";
    ASSERT_EQ(qet_test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -t 4 -c:v mpeg2video "
                                   "-g 1 -bf 0 -b:v 600k -f mpeg2video '" +
                                   small + "' 2>&1"),
              0);
    const std::string path =
        Edited("tall_intra", qet_test::DeclaredPictureSize(qet_test::ReadFileBytes(small), 352, 4096));
    ComPtr<Im2vFile3> reader = reader_test::NewReader();
    ASSERT_EQ(open_test::SetInteger(reader, u"DecoderThreads", 1), S_OK);
    ASSERT_EQ(Open(reader, path), S_OK);
    const std::vector<std::string> reference = qet_test::FrameMd5s(path);
    ASSERT_GT(reference.size(), 10u);
    EXPECT_EQ(Md5s(ReadToEnd(reader)), reference);
    const Tally t = DamageOf(reader);
    EXPECT_GT(t.rejected, 64);  // more than the decoder keeps records for
    EXPECT_EQ(t.lost, t.rejected);
}

TEST(DeliveryDamage, AFileCutAfterOpeningLosesThePicturesTheIndexCounted) {
    const StreamBytes whole = Bytes("mpeg2_pal_open");
    const std::string path = Edited("shrinking", whole);
    ComPtr<Im2vFile3> reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    ComPtr<IQETm2vPictureAccess> pictures;
    ASSERT_EQ(reader->QueryInterface(IID_IQETm2vPictureAccess, pictures.put_void()), S_OK);
    LONGLONG count = 0;
    pictures->get_PictureCount(&count);
    ASSERT_GT(count, 100);
    // Cut at the sequence header of the entry two thirds in: what follows is gone.
    const std::vector<std::size_t> sequences = qet_test::StartCodePositions(whole, 0xB3);
    ASSERT_GT(sequences.size(), 6u);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(sequences[sequences.size() * 2 / 3])), 0);
    const std::vector<Delivered> frames = ReadToEnd(reader);
    const Tally t = DamageOf(reader);
    EXPECT_LT(static_cast<LONGLONG>(frames.size()), count);
    EXPECT_EQ(t.lost, count - static_cast<LONGLONG>(frames.size()));
    EXPECT_EQ(t.rejected, 0);
}

// No picture of this stream is intra coded: the index has no entry, yet
// reading from the opening delivers what libavcodec makes of the stream from
// its first byte.
TEST(NoEntryStream, SequentialReadingDeliversLibavcodecsPictures) {
    const std::string path = Edited("no_entry", qet_test::IntraCodedAsPredictive(Bytes("mpeg2_pal_open")));
    ComPtr<Im2vFile3> reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    EXPECT_TRUE(Entries(reader).empty());
    const std::vector<Delivered> frames = ReadToEnd(reader);
    // libavcodec gives its first picture out twice (the second time after
    // concealing it); the reader delivers it once.
    std::vector<std::string> reference = qet_test::FrameMd5s(path);
    const std::size_t made = reference.size();
    reference.erase(std::unique(reference.begin(), reference.end()), reference.end());
    EXPECT_LE(made - reference.size(), 1u);
    EXPECT_EQ(Md5s(frames), reference);
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_DOUBLE_EQ(frames[i].time, 40.0 * static_cast<double>(i));
    EXPECT_GT(DamageOf(reader).damaged, 0);

    // No picture numbers: asking for one is refused, and nothing moves.
    ComPtr<IQETm2vPictureAccess> pictures;
    ASSERT_EQ(reader->QueryInterface(IID_IQETm2vPictureAccess, pictures.put_void()), S_OK);
    LONGLONG count = 0;
    pictures->get_PictureCount(&count);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(pictures->SeekPicture(0), E_INVALIDARG);
    // A seek reads again from the first byte: the pictures from there on are
    // sequential reading's.
    ASSERT_EQ(reader->Seek(4000.0), S_OK);
    const std::vector<Delivered> after = ReadToEnd(reader);
    ASSERT_EQ(after.size(), frames.size() - 100);
    EXPECT_EQ(Md5s(after), std::vector<std::string>(reference.begin() + 100, reference.end()));
}

struct EntryDamage {
    const char* name;
    StreamBytes (*make)(const StreamBytes&);
    int entry;  // the damaged entry, counted from the end
};

void PrintTo(const EntryDamage& d, std::ostream* os) { *os << d.name; }

// Zeroes 3000 bytes in the middle of the intra picture of the entry a third in.
StreamBytes ZeroedInsideAnIntraPicture(const StreamBytes& b) {
    StreamBytes out = b;
    const std::vector<std::size_t> sequences = qet_test::StartCodePositions(b, 0xB3);
    const std::vector<std::size_t> pictures = qet_test::StartCodePositions(b, 0x00);
    const std::size_t sequence = sequences[sequences.size() / 3];
    const auto picture = std::upper_bound(pictures.begin(), pictures.end(), sequence);
    const std::size_t middle = *picture + (*(picture + 1) - *picture) / 2;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(middle),
              out.begin() + static_cast<std::ptrdiff_t>(middle + 3000), 0);
    return out;
}

class DamagedEntry : public ::testing::TestWithParam<EntryDamage> {};

// Sequential reading conceals the damaged intra picture from the pictures
// before it; every way of starting at its entry gives those same pixels.
TEST_P(DamagedEntry, RepositioningIntoItGivesSequentialReadingsPictures) {
    const StreamBytes whole = Bytes("mpeg2_pal_open");
    const std::string path = Edited(GetParam().name, GetParam().make(whole));
    ComPtr<Im2vFile3> reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    const std::vector<Delivered> sequential = ReadToEnd(reader);
    const std::vector<Entry> entries = Entries(reader);
    const std::vector<std::size_t> sequences = qet_test::StartCodePositions(GetParam().make(whole), 0xB3);
    ASSERT_GE(entries.size(), 3u);
    const std::size_t damaged =
        GetParam().entry < 0 ? entries.size() - 1 : static_cast<std::size_t>(sequences.size() / 3);
    ASSERT_LT(damaged, entries.size());
    const double entryTime = entries[damaged].time;
    const int at = FrameAt(sequential, entryTime);
    ASSERT_GE(at, 0);
    const std::string want = sequential[static_cast<std::size_t>(at)].md5;

    struct Move {
        const char* name;
        LONG mode;
        double t;
    };
    for (const Move& m : {Move{"exact into the entry's first picture", 0, entryTime + 10.0},
                          Move{"entry at or after", 2, entryTime - 10.0}, Move{"entry before", 1, entryTime + 10.0}}) {
        SCOPED_TRACE(m.name);
        reader->put_SeekMode(m.mode);
        ASSERT_EQ(reader->Seek(m.t), S_OK);
        Delivered d;
        ASSERT_TRUE(ReadOne(reader, &d));
        EXPECT_EQ(d.md5, want);
    }
    ComPtr<IQETm2vPictureAccess> pictures;
    ASSERT_EQ(reader->QueryInterface(IID_IQETm2vPictureAccess, pictures.put_void()), S_OK);
    LONGLONG number = -1;
    ASSERT_EQ(pictures->GetEntryPictureNumber(static_cast<LONG>(damaged), &number), S_OK);
    ASSERT_EQ(pictures->SeekPicture(number), S_OK);
    Delivered d;
    ASSERT_TRUE(ReadOne(reader, &d));
    EXPECT_EQ(d.md5, want);
    // And reading on from there is sequential reading too.
    const std::vector<Delivered> rest = ReadToEnd(reader);
    ASSERT_EQ(rest.size(), sequential.size() - static_cast<std::size_t>(at) - 1);
    for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i].md5, sequential[at + 1 + i].md5) << i;
}

const EntryDamage kEntryDamages[] = {
    {"cut_inside_last_intra", [](const StreamBytes& b) { return qet_test::CutInsideLastIntraPicture(b); }, -1},
    {"zeroed_inside_an_intra", ZeroedInsideAnIntraPicture, 0},
};

INSTANTIATE_TEST_SUITE_P(Streams, DamagedEntry, ::testing::ValuesIn(kEntryDamages),
                         [](const ::testing::TestParamInfo<EntryDamage>& info) { return info.param.name; });

}  // namespace
