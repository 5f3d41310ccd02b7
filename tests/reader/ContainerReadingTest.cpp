// A container gives exactly what its video elementary stream gives: read
// directly, every kind of container ffmpeg writes (transport, M2TS, DVD and
// VOB program streams, MPEG-1 system streams, SVCD, VCD) delivers the same
// pictures, times, durations, picture numbers and entries as ffmpeg's copy of
// its video stream read by the same reader, sequentially, after exact and
// fast seeks, by picture number and compressed; and each picture carries the
// time stamp its PES packet gave it.  Transport streams whose PMT moves the
// video mid-file (two muxes joined) give the clips' video streams end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "tests/reader/ContainerTestSupport.h"

namespace {

using namespace delivery_test;
using qet_test::MuxRecipe;

struct ContainerCase {
    MuxRecipe mux;
    std::string pulldown;  // empty: coded
    std::string joined;    // a PMT change (qet_test::PmtChangeStream) instead of mux
};

std::string CaseName(const ContainerCase& c) {
    const std::string name = c.joined.empty() ? c.mux.name : "joined_" + c.joined;
    return name + (c.pulldown.empty() ? "" : "_") + c.pulldown;
}

void PrintTo(const ContainerCase& c, std::ostream* os) { *os << CaseName(c); }

std::vector<ContainerCase> Cases() {
    const std::vector<MuxRecipe> muxes = {
        {"ts_pal_open", "mpeg2_pal_open", "mpegts", "ts", "mp2"},
        {"m2ts_ntsc", "mpeg2_ntsc", "mpegts -mpegts_m2ts_mode 1", "m2ts", "ac3"},
        {"ts_interlaced", "mpeg2_interlaced", "mpegts", "ts", ""},
        {"vob_pal_closed", "mpeg2_pal_closed", "vob", "vob", "ac3"},
        {"dvd_long_gop", "mpeg2_long_gop", "dvd", "vob", "mp2"},
        {"mpeg1_system", "mpeg1_cif", "mpeg", "mpg", "mp2"},
        {"vcd_mpeg1", "mpeg1_ntsc", "vcd", "mpg", "mp2"},
        {"svcd_mpeg2", "mpeg2_no_b", "svcd", "mpg", "mp2"},
        {"ts_pulldown", "mpeg2enc_pulldown", "mpegts", "ts", ""},
        {"ps_field_pictures", "corpus:conf-sony-ct1.m2v", "vob", "vob", ""},
        // Containers as their recipes make them: a DVD program stream from
        // mjpegtools' muxer, and ffmpeg's with LPCM and navigation packs.
        {"mplex_dvd", "mplex_dvd", "", "vob", ""},
        {"dvd_lpcm_nav", "dvd_mpeg2", "", "vob", ""},
    };
    std::vector<ContainerCase> cases;
    for (const MuxRecipe& m : muxes) cases.push_back({m, "", ""});
    for (const char* mode : {"honour", "film"}) cases.push_back({muxes[8], mode, ""});
    for (const std::string& joined : qet_test::PmtChangeNames()) cases.push_back({{}, "", joined});
    return cases;
}

constexpr double kEps = 1e-6;

struct Reading {
    std::vector<Delivered> frames;
    std::vector<Entry> entries;
    std::vector<LONGLONG> entryNumbers;
    LONGLONG pictureCount = -1;
};

Reading ReadAll(const ComPtr<Im2vFile3>& reader) {
    Reading r;
    r.frames = ReadToEnd(reader);
    r.entries = Entries(reader);
    ComPtr<IQETm2vPictureAccess> access;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void()), S_OK);
    access->get_PictureCount(&r.pictureCount);
    for (LONG i = 0; i < static_cast<LONG>(r.entries.size()); ++i) {
        LONGLONG n = -1;
        access->GetEntryPictureNumber(i, &n);
        r.entryNumbers.push_back(n);
    }
    return r;
}

void ExpectSameFrames(const std::vector<Delivered>& got, const std::vector<Delivered>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].md5, want[i].md5) << what << " picture " << i;
        ASSERT_NEAR(got[i].time, want[i].time, kEps) << what << " picture " << i;
        ASSERT_NEAR(got[i].duration, want[i].duration, kEps) << what << " picture " << i;
    }
}

class ContainerReading : public ::testing::TestWithParam<ContainerCase> {
protected:
    void SetUp() override {
        if (!GetParam().joined.empty()) {
            if (GetParam().joined == "h264_after" && !qet_test::FfmpegHasEncoder("libx264"))
                GTEST_SKIP() << "no libx264";
            const qet_test::Joined joined = qet_test::PmtChangeStream(GetParam().joined);
            container_ = joined.container;
            elementary_ = joined.elementary;
            clipVideos_ = joined.videos;
            clipContainers_ = joined.mpegClips;
        } else {
            container_ = container_test::Muxed(GetParam().mux);
            QET_SKIP_WITHOUT_CORPUS(container_);
            elementary_ = qet_test::FfmpegVideoOf(container_);
        }
        auto es = container_test::OpenReader(elementary_, GetParam().pulldown);
        ASSERT_TRUE(es);
        truth_ = ReadAll(es);
        ASSERT_FALSE(truth_.frames.empty());
    }

    // Joined: the pictures of the first clip (0 for others).
    std::size_t FirstClipPictures() const {
        return clipVideos_.empty() ? 0 : qet_test::FrameMd5s(clipVideos_[0], "-autoscale 0").size();
    }

    ComPtr<Im2vFile3> OpenContainer() { return container_test::OpenReader(container_, GetParam().pulldown); }

    std::string container_, elementary_;
    std::vector<std::string> clipVideos_;  // joined: the clips' video streams
    std::vector<std::string> clipContainers_;
    Reading truth_;
};

TEST_P(ContainerReading, SequentialReadingEntriesAndNumbersAreTheElementaryStreams) {
    auto reader = OpenContainer();
    ASSERT_TRUE(reader);
    const Reading got = ReadAll(reader);
    ExpectSameFrames(got.frames, truth_.frames, "sequential");
    EXPECT_EQ(got.pictureCount, truth_.pictureCount);
    ASSERT_EQ(got.entries.size(), truth_.entries.size()) << "entries";
    for (std::size_t i = 0; i < got.entries.size(); ++i) {
        EXPECT_NEAR(got.entries[i].time, truth_.entries[i].time, kEps) << "entry " << i;
        EXPECT_EQ(got.entryNumbers[i], truth_.entryNumbers[i]) << "entry " << i;
    }
    EXPECT_NEAR(VideoDuration(reader), truth_.frames.back().time + truth_.frames.back().duration, kEps);
    // The scan's count of the PMT's changes: a joined container's second
    // clip moved the video, or ended it with H.264.
    LONGLONG moves = -2, ends = -2;
    EXPECT_EQ(container_test::ContainerOf(reader)->GetVideoChanges(&moves, &ends), S_OK);
    const bool h264 = GetParam().joined == "h264_after";
    EXPECT_EQ(moves, GetParam().joined.empty() || h264 ? 0 : 1);
    EXPECT_EQ(ends, h264 ? 1 : 0);

    // Each entry's offset is a packet of the container: a TS packet's sync
    // byte (behind an M2TS prefix), or a pack header.
    const std::vector<unsigned char> bytes = qet_test::ReadFileBytes(container_);
    const std::string extension = clipVideos_.empty() ? GetParam().mux.extension : "ts";
    const bool m2ts = extension == "m2ts";
    const bool ts = m2ts || extension == "ts";
    for (const Entry& e : got.entries) {
        const auto at = static_cast<std::size_t>(e.offset) + (m2ts ? 4 : 0);
        ASSERT_LT(at + 4, bytes.size());
        if (ts) {
            EXPECT_EQ(bytes[at], 0x47) << "entry at " << e.offset;
        } else {
            EXPECT_TRUE(bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at + 3] == 0xBA)
                << "entry at " << e.offset;
        }
    }
    // ffmpeg decodes the container itself to the same pictures; a joined
    // one, the clips' video streams each on its own.
    std::vector<std::string> ours, theirs;
    for (const Delivered& d : got.frames) ours.push_back(d.md5);
    // (Every packet passed through: ffmpeg would otherwise duplicate pictures to
    // fill gaps of the program stream's time stamps.)
    const std::string options = "-autoscale 0 -map 0:v:0 -fps_mode passthrough";
    for (const std::string& clip : clipVideos_) {
        const std::vector<std::string> md5s = qet_test::FrameMd5s(clip, options);
        theirs.insert(theirs.end(), md5s.begin(), md5s.end());
    }
    if (clipVideos_.empty()) theirs = qet_test::FrameMd5s(container_, options);
    if (GetParam().pulldown.empty()) {
        EXPECT_EQ(ours, theirs);
    }
}

TEST_P(ContainerReading, SeeksLandAsInTheElementaryStream) {
    const auto& f = truth_.frames;
    const double end = f.back().time + f.back().duration;
    std::mt19937 rng(std::hash<std::string>{}(CaseName(GetParam())));
    std::uniform_real_distribution<double> anywhere(0.0, end + 500.0);
    std::vector<double> times = {0.0, f.back().time, end + 100.0};
    for (int k = 0; k < 12; ++k) times.push_back(anywhere(rng));
    for (int k = 0; k < 6; ++k) times.push_back(f[rng() % f.size()].time);
    // Joined: on both sides of the change, and reading on across it.
    double across = times[4];
    if (!clipVideos_.empty()) {
        const std::size_t first = FirstClipPictures();
        ASSERT_GT(first, 20u);
        ASSERT_LE(first, f.size());
        across = f[first - 20].time;
        times.insert(times.end(), {across, f[first - 1].time, f[first - 1].time + f[first - 1].duration / 2});
        if (first < f.size()) times.insert(times.end(), {f[first].time, f[std::min(first + 15, f.size() - 1)].time});
    }

    auto reader = OpenContainer();
    auto es = container_test::OpenReader(elementary_, GetParam().pulldown);
    ASSERT_TRUE(reader && es);
    for (LONG mode : {0, 1, 2}) {
        ASSERT_EQ(reader->put_SeekMode(mode), S_OK);
        ASSERT_EQ(es->put_SeekMode(mode), S_OK);
        for (double t : times) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " t=" + std::to_string(t));
            ASSERT_EQ(reader->Seek(t), S_OK);
            ASSERT_EQ(es->Seek(t), S_OK);
            EXPECT_NEAR(CurrentTime(reader), CurrentTime(es), kEps);
            Delivered a, b;
            const bool got = ReadOne(reader, &a), want = ReadOne(es, &b);
            ASSERT_EQ(got, want);
            if (!got) continue;
            EXPECT_EQ(a.md5, b.md5);
            EXPECT_NEAR(a.time, b.time, kEps);
        }
    }
    // After the last seek, to the end as the elementary stream goes on.
    ASSERT_EQ(reader->put_SeekMode(0), S_OK);
    ASSERT_EQ(es->put_SeekMode(0), S_OK);
    ASSERT_EQ(reader->Seek(across), S_OK);
    ASSERT_EQ(es->Seek(across), S_OK);
    ExpectSameFrames(ReadToEnd(reader), ReadToEnd(es), "after a seek");
}

TEST_P(ContainerReading, PicturesByNumberAndCompressedFramesAreTheElementaryStreams) {
    auto reader = OpenContainer();
    ASSERT_TRUE(reader);
    ComPtr<IQETm2vPictureAccess> access;
    ASSERT_EQ(reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void()), S_OK);
    const auto& f = truth_.frames;
    std::mt19937 rng(std::hash<std::string>{}(CaseName(GetParam())) + 7);
    std::vector<std::size_t> numbers = {0, f.size() - 1, rng() % f.size(), rng() % f.size(), rng() % f.size()};
    if (const std::size_t first = FirstClipPictures(); first > 0 && first < f.size())
        numbers.insert(numbers.end(), {first - 1, first});
    for (std::size_t n : numbers) {
        ASSERT_EQ(access->SeekPicture(static_cast<LONGLONG>(n)), S_OK) << n;
        Delivered d;
        ASSERT_TRUE(ReadOne(reader, &d));
        EXPECT_EQ(d.md5, f[n].md5) << "picture " << n;
        EXPECT_NEAR(d.time, f[n].time, kEps) << "picture " << n;
    }

    // Compressed: the elementary stream's frames byte for byte, no container byte among them.
    auto compressed = container_test::OpenReader(container_, GetParam().pulldown);
    auto esCompressed = container_test::OpenReader(elementary_, GetParam().pulldown);
    ASSERT_TRUE(compressed && esCompressed);
    ASSERT_EQ(compressed->put_CompressedVideo(VARIANT_TRUE), S_OK);
    ASSERT_EQ(esCompressed->put_CompressedVideo(VARIANT_TRUE), S_OK);
    ASSERT_EQ(compressed->Seek(0.0), S_OK);
    ASSERT_EQ(esCompressed->Seek(0.0), S_OK);
    ExpectSameFrames(ReadToEnd(compressed), ReadToEnd(esCompressed), "compressed");
}

// ffprobe's pts of each picture in display order ("frame") or of each
// packet in file order ("packet"), 90 kHz; -1 where the container has none
// (nofillin: ffmpeg would make one up from the frame rate).
std::vector<long long> FfprobePts(const std::string& path, const std::string& what = "frame") {
    std::string out;
    qet_test::RunCommand("ffprobe -v error -fflags +nofillin -select_streams v:0 -show_entries " + what +
                             "=pts -of csv=p=0 '" + path + "' 2>/dev/null",
                         &out);
    std::vector<long long> pts;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find(','));
        // (ffprobe writes an empty line for a frame's side data.)
        if (line.empty()) continue;
        pts.push_back(line == "N/A" ? -1 : std::stoll(line));
    }
    return pts;
}

// The time stamps of the pictures as delivered, compressed (coding order) or
// decoded (display order); -1 where the picture's packet had none.
std::vector<long long> DeliveredPts(const ComPtr<Im2vFile3>& reader) {
    auto container = container_test::ContainerOf(reader);
    std::vector<long long> pts;
    ComPtr<IUnknown> video;
    for (;;) {
        EXPECT_EQ(reader->ReadVideo(video.put()), S_OK);
        if (!video) break;
        LONGLONG stamp = -2;
        container->get_LastPts(&stamp);
        pts.push_back(stamp);
    }
    return pts;
}

TEST_P(ContainerReading, EachPictureCarriesItsPacketsTimeStamp) {
    if (!GetParam().pulldown.empty()) GTEST_SKIP() << "time stamps do not depend on the pulldown mode";
    // ffprobe's packets are the pictures in coding order, as compressed
    // delivery has them; of a joined container, those of each clip in turn.
    std::vector<long long> packets =
        clipContainers_.empty() ? FfprobePts(container_, "packet") : std::vector<long long>{};
    for (const std::string& clip : clipContainers_) {
        const std::vector<long long> more = FfprobePts(clip, "packet");
        packets.insert(packets.end(), more.begin(), more.end());
    }
    auto compressed = OpenContainer();
    ASSERT_TRUE(compressed);
    ASSERT_EQ(compressed->put_CompressedVideo(VARIANT_TRUE), S_OK);
    ASSERT_EQ(compressed->Seek(0.0), S_OK);
    const std::vector<long long> coded = DeliveredPts(compressed);
    // A field picture's second field is a frame of its own here, in the
    // packet of the first: only the stamps themselves are compared.
    const auto stamped = [](std::vector<long long> v) {
        v.erase(std::remove(v.begin(), v.end(), -1), v.end());
        return v;
    };
    ASSERT_EQ(stamped(coded).size(), stamped(packets).size());
    for (std::size_t i = 0; i < stamped(coded).size(); ++i)
        ASSERT_EQ(stamped(coded)[i], stamped(packets)[i]) << "stamped picture " << i << " in coding order";
    if (coded.size() == packets.size()) {
        EXPECT_EQ(coded, packets);
    }

    // Decoded, each picture keeps its own stamp through the decoder's reordering.
    auto reader = OpenContainer();
    ASSERT_TRUE(reader);
    std::vector<long long> shown = stamped(DeliveredPts(reader)), want = stamped(coded);
    std::sort(want.begin(), want.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, want);

    LONGLONG first = -2;
    EXPECT_EQ(container_test::ContainerOf(reader)->get_FirstPts(&first), S_OK);
    EXPECT_EQ(first, packets.front());
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerReading, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ContainerCase>& info) { return CaseName(info.param); });

}  // namespace
