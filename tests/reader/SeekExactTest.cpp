// Seeking through the reader on real streams: mode 0 lands on the picture
// that sequential reading shows at the wanted time, byte for byte; modes 1
// and 2 land on the entry before / at or after it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/reader/DeliveryTestSupport.h"

namespace {

using namespace delivery_test;

struct SeekStream {
    std::string name;
    std::vector<Delivered> frames;  // sequential reading from the opening
    std::vector<Entry> entries;
    std::vector<LONGLONG> seekTable;
    double end = 0.0;  // end of the last picture
};

SeekStream Load(const std::string& name) {
    SeekStream s;
    s.name = name;
    auto reader = reader_test::NewReader();
    EXPECT_EQ(Open(reader, qet_test::TestStream(name)), S_OK);
    s.frames = ReadToEnd(reader);
    s.entries = Entries(reader);
    ComPtr<IQETm2vIndexInspect> inspect;
    reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    LONG slots = 0;
    inspect->get_SeekTableLength(&slots);
    for (LONG j = 0; j < slots; ++j) {
        LONGLONG e = 0;
        inspect->GetSeekTableEntry(j, &e);
        s.seekTable.push_back(e);
    }
    if (!s.frames.empty()) s.end = s.frames.back().time + s.frames.back().duration;
    return s;
}

// The lookup as the index answers it, written out from its rules.
int ExpectedEntry(const SeekStream& s, double t, bool atOrAfter) {
    auto slot = static_cast<std::uint32_t>(static_cast<std::int64_t>(t / 500.0));
    if (slot >= s.seekTable.size()) return -1;
    int first = static_cast<int>(s.seekTable[slot]);
    int c = first;
    for (int i = first; i < static_cast<int>(s.entries.size()); ++i) {
        bool reached = s.entries[i].time - s.entries[0].time >= t;
        if (atOrAfter && reached) return i;
        if (!atOrAfter) {
            if (reached) break;
            c = i;
        }
    }
    return c;
}

class SeekExactTest : public ::testing::TestWithParam<std::string> {
protected:
    // Times within rounding of a picture boundary (an entry's time, for one:
    // the index and the summed durations round differently) may land on
    // either neighbour; everywhere else exactly one picture is right.
    static void CheckExact(const ComPtr<Im2vFile3>& reader, const SeekStream& s, double t) {
        ASSERT_EQ(reader->Seek(t), S_OK);
        int want = FrameAt(s.frames, t);
        ASSERT_GE(want, 0) << t;
        int below = FrameAt(s.frames, t - 1e-6), above = FrameAt(s.frames, t + 1e-6);
        EXPECT_NEAR(CurrentTime(reader), t, 1e-6) << s.name << " t=" << t;
        Delivered d;
        ASSERT_TRUE(ReadOne(reader, &d)) << s.name << " t=" << t;
        if (below != want || above != want) {
            EXPECT_TRUE(d.md5 == s.frames[want].md5 || (below >= 0 && d.md5 == s.frames[below].md5) ||
                        (above >= 0 && d.md5 == s.frames[above].md5))
                << s.name << " t=" << t << " near the start of picture " << std::max(want, above);
            return;
        }
        EXPECT_EQ(d.md5, s.frames[want].md5) << s.name << " t=" << t << " wants picture " << want;
        EXPECT_NEAR(d.duration, s.frames[want].time + s.frames[want].duration - t, 1e-6) << s.name << " t=" << t;
    }
};

TEST_P(SeekExactTest, ModeZeroMatchesSequentialReading) {
    SeekStream s = Load(GetParam());
    ASSERT_FALSE(s.frames.empty());
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, qet_test::TestStream(GetParam())), S_OK);
    std::mt19937_64 rng(std::hash<std::string>()(GetParam()));
    std::uniform_real_distribution<double> anywhere(0.0, s.end);
    std::uniform_real_distribution<double> near(0.001, 500.0);
    for (int i = 0; i < 50; ++i) {
        double t = anywhere(rng);  // backward and forward, far and near
        CheckExact(reader, s, t);
        // Forward within 500 ms: skipping only.
        double ahead = t + near(rng);
        if (ahead < s.end) CheckExact(reader, s, ahead);
    }
    // Every entry's own time, and the first and last pictures.
    for (const auto& e : s.entries) {
        CheckExact(reader, s, e.time);
        CheckExact(reader, s, e.time + 0.5);
    }
    CheckExact(reader, s, 0.0);
    CheckExact(reader, s, s.frames.back().time);
    CheckExact(reader, s, s.end - 1e-3);
}

TEST_P(SeekExactTest, PastTheEndGivesNullFrame) {
    SeekStream s = Load(GetParam());
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, qet_test::TestStream(GetParam())), S_OK);
    for (double t : {s.end + 1.0, VideoDuration(reader) + 1000.0, 1e12}) {
        ASSERT_EQ(reader->Seek(t), S_OK);
        ComPtr<IUnknown> video;
        EXPECT_EQ(reader->ReadVideo(video.put()), S_OK);
        EXPECT_FALSE(video) << t;
        // And back.
        CheckExact(reader, s, s.end / 3);
    }
}

TEST_P(SeekExactTest, FastModesLandOnEntries) {
    SeekStream s = Load(GetParam());
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, qet_test::TestStream(GetParam())), S_OK);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> anywhere(0.0, s.end);
    for (LONG mode : {1, 2}) {
        ASSERT_EQ(reader->put_SeekMode(mode), S_OK);
        for (int i = 0; i < 25; ++i) {
            double t = i == 0 ? 0.0 : anywhere(rng);
            int entry = ExpectedEntry(s, t, mode == 2);
            ASSERT_GE(entry, 0);
            ASSERT_EQ(reader->Seek(t), S_OK);
            double landed = s.entries[entry].time;
            EXPECT_DOUBLE_EQ(CurrentTime(reader), landed) << "mode " << mode << " t=" << t;
            int want = FrameAt(s.frames, landed + 1e-6);
            ASSERT_GE(want, 0);
            EXPECT_NEAR(s.frames[want].time, landed, 1e-6) << "an entry starts a picture";
            Delivered d;
            ASSERT_TRUE(ReadOne(reader, &d));
            EXPECT_EQ(d.md5, s.frames[want].md5) << "mode " << mode << " t=" << t;
            EXPECT_NEAR(d.duration, s.frames[want].duration, 1e-9) << "no skipping in the fast modes";
        }
    }
}

// SeekPictureAt: the picture sequential reading shows at t, whole, from any
// place the reader stands (after a cut one, reading on, far away).
TEST_P(SeekExactTest, APictureByItsTimeIsTheSequentialOneWhole) {
    SeekStream s = Load(GetParam());
    ASSERT_FALSE(s.frames.empty());
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, qet_test::TestStream(GetParam())), S_OK);
    ComPtr<IQETm2vPictureAccess> access;
    ASSERT_EQ(reader.As(IID_IQETm2vPictureAccess, &access), S_OK);
    auto check = [&](double t) {
        ASSERT_EQ(access->SeekPictureAt(t), S_OK);
        Delivered d;
        ASSERT_TRUE(ReadOne(reader, &d)) << s.name << " t=" << t;
        // Within rounding of a boundary either neighbour is right.
        int want = FrameAt(s.frames, t);
        for (const double near : {t - 1e-6, t + 1e-6})
            if (const int other = FrameAt(s.frames, near); other >= 0 && d.md5 == s.frames[other].md5) want = other;
        ASSERT_GE(want, 0) << t;
        EXPECT_EQ(d.md5, s.frames[want].md5) << s.name << " t=" << t << " wants picture " << want;
        EXPECT_NEAR(d.time, s.frames[want].time, 1e-6) << s.name << " t=" << t;
        EXPECT_NEAR(d.duration, s.frames[want].duration, 1e-6) << s.name << " t=" << t;
    };
    std::mt19937_64 rng(std::hash<std::string>()(GetParam()) + 1);
    std::uniform_real_distribution<double> anywhere(0.0, s.end);
    std::uniform_real_distribution<double> near(0.001, 500.0);
    for (int i = 0; i < 30; ++i) {
        const double t = anywhere(rng);
        check(t);
        if (const double ahead = t + near(rng); ahead < s.end) check(ahead);
        // Inside the picture an exact seek cut short.
        ASSERT_EQ(reader->Seek(t), S_OK);
        const int cut = FrameAt(s.frames, t);
        check(std::min(t + 1e-3, s.frames[cut].time + s.frames[cut].duration - 1e-3));
    }
    for (const auto& e : s.entries) check(e.time);
    check(0.0);
    check(s.end - 1e-3);
    ASSERT_EQ(access->SeekPictureAt(s.end + 1.0), S_OK);
    ComPtr<IUnknown> video;
    EXPECT_EQ(reader->ReadVideo(video.put()), S_OK);
    EXPECT_FALSE(video) << "past the end";
}

INSTANTIATE_TEST_SUITE_P(Streams, SeekExactTest,
                         ::testing::Values("mpeg2_pal_open", "mpeg2_long_gop", "mpeg2_ntsc", "mpeg2_film",
                                           "mpeg2_interlaced", "mpeg2_422", "mpeg1_cif", "mpeg2enc_pal",
                                           "mpeg2_pal_closed"),
                         [](const auto& info) { return info.param; });

// 1.5 s entries: seeks more than 500 ms ahead often stay in the entry being
// read, and the reader carries on instead of starting the entry again.  The
// result must be the very one of starting again, to the last bit.
TEST(SeekWithinEntryTest, ContinuingEqualsStartingAgain) {
    std::string path = qet_test::TestStream("mpeg2_long_gop");
    SeekStream s = Load("mpeg2_long_gop");
    auto continuing = reader_test::NewReader();
    auto fresh = reader_test::NewReader();
    ASSERT_EQ(Open(continuing, path), S_OK);
    ASSERT_EQ(Open(fresh, path), S_OK);
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> anywhere(0.0, s.end - 1500.0);
    std::uniform_real_distribution<double> ahead(500.5, 1400.0);
    int sameEntry = 0;
    for (int i = 0; i < 30; ++i) {
        double t1 = anywhere(rng), t2 = t1 + ahead(rng);
        if (ExpectedEntry(s, t1, false) == ExpectedEntry(s, t2, false)) ++sameEntry;
        continuing->Seek(t1);
        Delivered d1;
        ASSERT_TRUE(ReadOne(continuing, &d1));
        continuing->Seek(t2);
        fresh->Seek(s.end);  // far away first: this one starts the entry again
        fresh->Seek(t2);
        EXPECT_EQ(CurrentTime(continuing), CurrentTime(fresh)) << t1 << " -> " << t2;
        Delivered a, b;
        ASSERT_TRUE(ReadOne(continuing, &a));
        ASSERT_TRUE(ReadOne(fresh, &b));
        EXPECT_EQ(a.md5, b.md5) << t1 << " -> " << t2;
        EXPECT_EQ(a.duration, b.duration) << t1 << " -> " << t2;
        EXPECT_EQ(a.time, b.time);
        EXPECT_EQ(a.md5, s.frames[FrameAt(s.frames, t2)].md5) << t2;
    }
    EXPECT_GE(sameEntry, 5) << "the cases must exercise the continuing path";
}

TEST(SeekMembersTest, NothingHappensWhileClosed) {
    auto reader = reader_test::NewReader();
    ComPtr<IQETm2vPictureAccess> access;
    ASSERT_EQ(reader.As(IID_IQETm2vPictureAccess, &access), S_OK);
    EXPECT_EQ(access->SeekPictureAt(1000.0), E_INVALIDARG);
    EXPECT_EQ(reader->Seek(1000.0), S_OK);
    EXPECT_EQ(reader->SkipVideo(1000.0), S_OK);
    EXPECT_EQ(CurrentTime(reader), 0.0);
    ASSERT_EQ(Open(reader, qet_test::TestStream("mpeg2_pal_open")), S_OK);
    reader->SkipVideo(1000.0);
    EXPECT_DOUBLE_EQ(CurrentTime(reader), 1000.0);
    reader->CloseFile();
    EXPECT_EQ(reader->Seek(2000.0), S_OK);
    EXPECT_EQ(reader->SkipVideo(20.0), S_OK);
    EXPECT_EQ(CurrentTime(reader), 0.0);
}

}  // namespace
