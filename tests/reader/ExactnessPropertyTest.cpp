// The reader's one timeline, checked as a host sees it.  For every stream:
// sequential reading from the opening equals ffmpeg's pictures and lays them
// end to end from 0; an exact seek to any time (a frame's own stamp, a whole
// millisecond, anything in between), in a fresh reader or after other seeks,
// delivers the picture sequential reading shows at that time and then the
// same pictures to the end; a skip lands where the time plus the span lands;
// the fast modes land on an entry's time and deliver the picture shown there.
//
// Besides encoder output and the conformance streams, the table holds
// streams made here to break the timeline: group flags rewritten, group
// headers removed, a quantiser matrix carried by leading B-pictures, a
// field-picture stream cut at an entry, two streams joined.
//
// The pulldown streams (3:2 soft telecine in an interlaced sequence, the same
// flags in a progressive sequence, a cadence broken by a join, the
// conformance stream with repeat_first_field) run in every pulldown mode:
// the property holds whatever the pictures' durations, and in honour mode
// each picture lasts what ffprobe gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>

#include "tests/reader/DeliveryTestSupport.h"
#include "tests/support/MuxedStreams.h"

namespace {

using namespace delivery_test;
using Bytes = std::vector<unsigned char>;

// ---- streams made from other streams ---------------------------------------

std::vector<std::size_t> StartCodes(const Bytes& b, unsigned char code) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 3 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code) at.push_back(i);
    return at;
}

// Every group header's closed_gop / broken_link bits set.
Bytes SetGroupFlags(Bytes b, unsigned char bits) {
    for (std::size_t at : StartCodes(b, 0xB8))
        if (at + 7 < b.size()) b[at + 7] |= bits;
    return b;
}

Bytes WithoutGroupHeaders(const Bytes& b) {
    Bytes out;
    std::vector<std::size_t> groups = StartCodes(b, 0xB8);
    std::size_t from = 0;
    for (std::size_t at : groups) {
        out.insert(out.end(), b.begin() + from, b.begin() + at);
        from = at + 8;  // start code and the 4 bytes of the header
    }
    out.insert(out.end(), b.begin() + from, b.end());
    return out;
}

// A quantiser matrix extension loading a flat non-intra matrix, put after the
// picture coding extension of each B-picture that directly follows an intra
// picture: the matrix then holds for everything up to the next sequence header.
Bytes MatrixOnLeadingB(const Bytes& b) {
    Bytes ext = {0x00, 0x00, 0x01, 0xB5};
    // extension id 3, load_intra 0, load_non_intra 1, 64 x 8 bits, then two 0 bits.
    std::vector<int> bits = {0, 0, 1, 1, 0, 1};
    for (int k = 0; k < 64; ++k)
        for (int j = 7; j >= 0; --j) bits.push_back((24 >> j) & 1);
    bits.push_back(0);
    bits.push_back(0);
    while (bits.size() % 8) bits.push_back(0);
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        unsigned char v = 0;
        for (int j = 0; j < 8; ++j) v = static_cast<unsigned char>((v << 1) | bits[i + j]);
        ext.push_back(v);
    }
    Bytes out;
    int previousType = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i + 6 < b.size(); ++i) {
        if (!(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1)) continue;
        if (b[i + 3] == 0x00) {
            int type = (b[i + 5] >> 3) & 7;
            if (type == 3 && previousType == 1) {
                // Insert after this picture's coding extension.
                for (std::size_t j = i + 4; j + 4 < b.size(); ++j) {
                    if (b[j] == 0 && b[j + 1] == 0 && b[j + 2] == 1) {
                        if (b[j + 3] == 0xB5 && (b[j + 4] >> 4) == 8) {
                            std::size_t k = j + 4;
                            while (k + 2 < b.size() && !(b[k] == 0 && b[k + 1] == 0 && b[k + 2] == 1)) ++k;
                            out.insert(out.end(), b.begin() + from, b.begin() + k);
                            out.insert(out.end(), ext.begin(), ext.end());
                            from = k;
                        }
                        break;
                    }
                }
            }
            if (type >= 1 && type <= 4) previousType = type;
        }
    }
    out.insert(out.end(), b.begin() + from, b.end());
    return out;
}

// Every sequence extension's progressive_sequence set: repeat_first_field
// then repeats whole frames.
Bytes ProgressiveSequence(Bytes b) {
    for (std::size_t at : StartCodes(b, 0xB5))
        if (at + 5 < b.size() && (b[at + 4] >> 4) == 1) b[at + 5] |= 0x08;
    return b;
}

// repeat_first_field cleared on every picture between the second and third
// sequence headers: one entry span out of cadence.
Bytes WithoutRepeatsInSecondSpan(Bytes b) {
    const std::vector<std::size_t> seqs = StartCodes(b, 0xB3);
    if (seqs.size() < 3) return b;
    for (std::size_t at : StartCodes(b, 0xB5))
        if (at > seqs[1] && at < seqs[2] && at + 7 < b.size() && (b[at + 4] >> 4) == 8) b[at + 7] &= ~0x02;
    return b;
}

// Streams end to end.
Bytes Joined(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// From the second sequence header on.
Bytes CutAtSecondSequence(const Bytes& b) {
    std::vector<std::size_t> seqs = StartCodes(b, 0xB3);
    return seqs.size() < 2 ? b : Bytes(b.begin() + seqs[1], b.end());
}

struct StreamCase {
    std::string name;
    std::function<std::string()> path;
    std::string pulldown = {};  // the "Pulldown" parameter; empty: not set (coded)
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

std::string Derived(const std::string& name, const std::function<Bytes()>& make) {
    std::string path = qet_test::TempDir() + "/" + name + ".m2v";
    qet_test::WriteFileBytes(path, make());
    return path;
}

std::string Stream(const std::string& name) { return qet_test::TestStream(name); }

// A stream ffmpeg encodes from its test pattern with the given options.
std::string Encoded(const std::string& name, const std::string& options) {
    std::string path = qet_test::TempDir() + "/" + name + ".m2v";
    std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=" + options + " -f mpeg2video '" + path + "'";
    EXPECT_EQ(qet_test::RunCommand(cmd + " 2>&1"), 0) << cmd;
    return path;
}

std::vector<StreamCase> Cases() {
    using qet_test::ReadFileBytes;
    std::vector<StreamCase> cases;
    for (const std::string& name : qet_test::TestStreamNames())
        cases.push_back({name, [name] { return Stream(name); }});
    for (const char* file : {"conf-compcore-ccm1.m1v", "conf-mei2-stream17.m2v", "conf-sony-ct1.m2v",
                             "conf-tcela-8-fp-dp.m2v", "conf-tek7-422-smallslices.m2v",
                             "conf-walken-interlaced-12x12.m2v", "conf-walken-repeat-sequence-aspect.m2v"}) {
        std::string f = file;
        std::string name = f.substr(0, f.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        cases.push_back({name, [f] { return qet_test::CorpusStream(f); }});
    }
    cases.push_back({"closed_flag_on_open_groups", [] {
                         return Derived("closed",
                                        [] { return SetGroupFlags(ReadFileBytes(Stream("mpeg2_pal_open")), 0x40); });
                     }});
    cases.push_back(
        {"broken_link_on_every_group",
         [] { return Derived("broken", [] { return SetGroupFlags(ReadFileBytes(Stream("mpeg2_ntsc")), 0x20); }); }});
    cases.push_back(
        {"no_group_headers",
         [] { return Derived("nogop", [] { return WithoutGroupHeaders(ReadFileBytes(Stream("mpeg2_pal_open"))); }); }});
    cases.push_back(
        {"no_group_headers_mpeg1",
         [] { return Derived("nogop1", [] { return WithoutGroupHeaders(ReadFileBytes(Stream("mpeg1_ntsc"))); }); }});
    cases.push_back({"matrix_on_leading_b", [] {
                         return Derived("matrix", [] { return MatrixOnLeadingB(ReadFileBytes(Stream("mpeg2_ntsc"))); });
                     }});
    cases.push_back({"field_pictures_cut_at_entry", [] {
                         // Made from a corpus stream: absent with the corpus.
                         const std::string source = qet_test::CorpusStream("conf-sony-ct1.m2v");
                         if (source.empty()) return source;
                         return Derived("fieldcut", [&source] { return CutAtSecondSequence(ReadFileBytes(source)); });
                     }});
    // Encoder settings the recipes above do not reach.
    for (const auto& [name, options] : std::vector<std::pair<std::string, std::string>>{
             {"intra_only", "25 -t 3 -c:v mpeg2video -g 1 -bf 0 -b:v 2M"},
             {"low_delay_p_only", "25 -t 3 -c:v mpeg2video -flags +low_delay -bf 0 -g 15 -b:v 1M"},
             {"three_b_2997", "30000/1001 -t 4 -c:v mpeg2video -g 18 -bf 3 -b:v 1M"},
             {"bottom_first_interlaced",
              "25 -t 3 -c:v mpeg2video -g 12 -bf 2 -flags +ilme+ildct -top 0 -alternate_scan 1 -b:v 2M"},
             {"mpeg1_three_b_23976", "24000/1001 -t 4 -c:v mpeg1video -g 15 -bf 3 -b:v 1M"},
             {"mpeg2_24_closed_b",
              "24 -t 3 -c:v mpeg2video -g 10 -bf 2 -flags +cgop -sc_threshold 1000000000 -b:v 1M"}})
        cases.push_back({name, [name = name, options = options] { return Encoded(name, options); }});
    cases.push_back({"joined_same_stream", [] {
                         return Derived("joinsame", [] {
                             Bytes a = ReadFileBytes(Stream("mpeg2_ntsc"));
                             Bytes b = a;
                             a.insert(a.end(), b.begin(), b.end());
                             return a;
                         });
                     }});
    cases.push_back({"truncated_mid_picture", [] {
                         return Derived("truncated", [] {
                             Bytes a = ReadFileBytes(Stream("mpeg2_pal_open"));
                             a.resize(a.size() * 2 / 3);
                             return a;
                         });
                     }});
    cases.push_back({"joined_size_change", [] {
                         return Derived("joinsize", [] {
                             Bytes a = ReadFileBytes(Stream("mpeg2_pal_open")), b = ReadFileBytes(Stream("mpeg2_film"));
                             a.insert(a.end(), b.begin(), b.end());
                             return a;
                         });
                     }});
    cases.push_back({"joined_aspect_change", [] {
                         return Derived("joinaspect", [] {
                             Bytes a = ReadFileBytes(Stream("mpeg2_pal_wide")),
                                   b = ReadFileBytes(Stream("mpeg2_pal_open"));
                             a.insert(a.end(), b.begin(), b.end());
                             return a;
                         });
                     }});
    // Containers: the property holds for the stream they carry.
    for (const qet_test::MuxRecipe& mux :
         std::vector<qet_test::MuxRecipe>{{"ts_mpeg2_pal_open", "mpeg2_pal_open", "mpegts", "ts", "mp2"},
                                          {"system_mpeg1_ntsc", "mpeg1_ntsc", "mpeg", "mpg", "mp2"}})
        cases.push_back({mux.name, [mux] { return qet_test::Muxed(mux); }});
    // The pulldown streams in each mode.
    const std::vector<StreamCase> pulldown = {
        {"vob_pulldown",
         [] {
             return qet_test::Muxed({"pulldown_vob", "mpeg2enc_pulldown", "vob", "vob", "ac3"});
         },
         ""},
        {"pulldown_interlaced", [] { return Stream("mpeg2enc_pulldown"); }, ""},
        {"pulldown_progressive",
         [] {
             return Derived("pdprog", [] { return ProgressiveSequence(ReadFileBytes(Stream("mpeg2enc_pulldown"))); });
         },
         ""},
        {"pulldown_broken_cadence",
         [] {
             // The odd stream ends on a repeated field and the next begins
             // with one: two repeats in a row.
             return Derived("pdbroken", [] {
                 const Bytes even = ReadFileBytes(Stream("mpeg2enc_pulldown"));
                 return Joined({even, ReadFileBytes(Stream("mpeg2enc_pulldown_odd")), even});
             });
         },
         ""},
        {"pulldown_conf_sony_ct1", [] { return qet_test::CorpusStream("conf-sony-ct1.m2v"); }, ""},
        {"pulldown_irregular_span",
         [] {
             return Derived("pdirregular",
                            [] { return WithoutRepeatsInSecondSpan(ReadFileBytes(Stream("mpeg2enc_pulldown"))); });
         },
         ""},
    };
    // Every other stream in the two modes that differ from coded: the
    // property must not depend on the stream carrying pulldown.
    for (const StreamCase& c : std::vector<StreamCase>(cases))
        for (const char* mode : {"honour", "film"}) {
            StreamCase other = c;
            other.name += std::string("_") + mode;
            other.pulldown = mode;
            cases.push_back(other);
        }
    for (const char* mode : {"coded", "honour", "film"})
        for (StreamCase c : pulldown) {
            c.name += std::string("_") + mode;
            c.pulldown = mode;
            cases.push_back(c);
        }
    return cases;
}

// ---- the property -----------------------------------------------------------

constexpr double kEps = 1e-6;

// Pictures libmpeg2's mpeg2dec decodes from the file, or -1 without it.
int Mpeg2decCount(const std::string& path) {
    std::string out;
    if (qet_test::RunCommand("mpeg2dec -o null '" + path + "' 2>&1", &out) != 0) return -1;
    const std::size_t at = out.rfind(" frames decoded");
    if (at == std::string::npos) return -1;
    std::size_t from = out.find_last_not_of("0123456789", at - 1);
    return std::stoi(out.substr(from == std::string::npos ? 0 : from + 1, at));
}

struct Truth {
    std::vector<Delivered> frames;
    std::vector<Entry> entries;
    double End() const { return frames.empty() ? 0.0 : frames.back().time + frames.back().duration; }
};

HRESULT SetPulldown(const ComPtr<Im2vFile3>& reader, const std::string& mode) {
    const std::u16string name = u"Pulldown", value(mode.begin(), mode.end());
    BSTR n = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    const HRESULT hr = reader->SetAdditionalParam(n, v);
    SysFreeString(n);
    VariantClear(&v);
    return hr;
}

ComPtr<Im2vFile3> OpenReader(const std::string& path, const std::string& pulldown = {}) {
    auto reader = reader_test::NewReader();
    if (!pulldown.empty()) {
        EXPECT_EQ(SetPulldown(reader, pulldown), S_OK);
    }
    EXPECT_EQ(Open(reader, path), S_OK) << path;
    return reader;
}

// ffprobe's duration of each picture in display order, ms.
std::vector<double> FfprobeDurations(const std::string& path) {
    std::string out;
    qet_test::RunCommand(
        "ffprobe -v error -show_frames -show_entries frame=pkt_duration_time -of csv=p=0 '" + path + "' 2>/dev/null",
        &out);
    std::vector<double> ms;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            ms.push_back(std::stod(line.substr(0, line.find(','))) * 1000.0);
    return ms;
}

// The frame whose [time, time + duration) holds t, where a t within rounding
// of a frame's start is that frame.
int FrameAtTime(const Truth& truth, double t) {
    for (std::size_t i = 0; i < truth.frames.size(); ++i) {
        const Delivered& f = truth.frames[i];
        if (f.time - kEps <= t && t < f.time + f.duration - kEps) return static_cast<int>(i);
    }
    return -1;
}

class ExactnessProperty : public ::testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override {
        path_ = GetParam().path();
        QET_SKIP_WITHOUT_CORPUS(path_);
        auto reader = OpenReader(path_, GetParam().pulldown);
        truth_.frames = ReadToEnd(reader);
        truth_.entries = Entries(reader);
        ASSERT_FALSE(truth_.frames.empty()) << GetParam().name;
    }

    // Seek(t) then read: the picture shown at t, from t to its end; then,
    // when asked, the rest of the stream as sequential reading has it.
    void CheckSeek(const ComPtr<Im2vFile3>& reader, double t, const std::string& how, bool toEnd = false) {
        SCOPED_TRACE(GetParam().name + " " + how + " t=" + std::to_string(t));
        ASSERT_EQ(reader->Seek(t), S_OK);
        const int want = FrameAtTime(truth_, t);
        Delivered d;
        if (want < 0) {
            EXPECT_FALSE(ReadOne(reader, &d)) << "a picture past the end";
            return;
        }
        EXPECT_NEAR(CurrentTime(reader), t, kEps);
        ASSERT_TRUE(ReadOne(reader, &d)) << "nothing delivered";
        EXPECT_EQ(d.md5, truth_.frames[want].md5) << "wants picture " << want << " of " << truth_.frames.size();
        EXPECT_NEAR(d.time + d.duration, truth_.frames[want].time + truth_.frames[want].duration, kEps);
        if (!toEnd) return;
        std::vector<Delivered> rest = ReadToEnd(reader);
        ASSERT_EQ(rest.size(), truth_.frames.size() - want - 1) << "pictures lost or added after the seek";
        for (std::size_t k = 0; k < rest.size(); ++k) {
            const Delivered& w = truth_.frames[want + 1 + k];
            ASSERT_EQ(rest[k].md5, w.md5) << "picture " << want + 1 + k;
            ASSERT_NEAR(rest[k].time, w.time, kEps) << "picture " << want + 1 + k;
        }
    }

    std::string path_;
    Truth truth_;
};

TEST_P(ExactnessProperty, SequentialReadingIsFfmpegsPicturesEndToEnd) {
    const auto& f = truth_.frames;
    EXPECT_NEAR(f.front().time, 0.0, kEps);
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        ASSERT_GT(f[i].duration, 0.0) << "picture " << i;
        ASSERT_NEAR(f[i].time + f[i].duration, f[i + 1].time, kEps) << "picture " << i;
    }
    // The video alone, every packet passed through (a container's time stamps
    // could make ffmpeg drop or repeat pictures).
    std::vector<std::string> ffmpeg = qet_test::FrameMd5s(path_, "-autoscale 0 -map 0:v:0 -fps_mode passthrough");
    std::vector<std::string> ours;
    for (const Delivered& d : f) ours.push_back(d.md5);
    if (ours == ffmpeg) return;
    // ffmpeg loses pictures at some sequence changes (a reference picture
    // ended by a sequence end code that its packets glue to what follows):
    // there libmpeg2's count is the reference, and every picture ffmpeg
    // gives must be among ours, in order.
    const int reference = Mpeg2decCount(path_);
    ASSERT_GE(reference, 0) << "ours differ from ffmpeg's and mpeg2dec is not there to count";
    EXPECT_EQ(static_cast<int>(ours.size()), reference) << "pictures against mpeg2dec";
    std::size_t k = 0;
    for (const std::string& md5 : ours)
        if (k < ffmpeg.size() && md5 == ffmpeg[k]) ++k;
    EXPECT_EQ(k, ffmpeg.size()) << "a picture ffmpeg decodes is missing";
}

// The pulldown streams in one mode, for the properties of that mode alone.
class HonourPulldown : public ExactnessProperty {};
class FilmPulldown : public ExactnessProperty {};

std::vector<StreamCase> PulldownCases(const std::string& mode) {
    std::vector<StreamCase> cases;
    for (const StreamCase& c : Cases())
        if (c.pulldown == mode && c.name.rfind("pulldown_", 0) == 0) cases.push_back(c);
    return cases;
}

TEST_P(HonourPulldown, DurationsAreFfprobes) {
    const std::vector<double> want = FfprobeDurations(path_);
    const auto& f = truth_.frames;
    ASSERT_EQ(f.size(), want.size());
    double sum = 0.0, wantSum = 0.0;
    int repeated = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // ffprobe prints whole microseconds.
        EXPECT_NEAR(f[i].duration, want[i], 0.001) << "picture " << i;
        sum += f[i].duration;
        wantSum += want[i];
        repeated += want[i] > want[0] * 1.2 || want[i] * 1.2 < want[0];
    }
    EXPECT_NEAR(sum, wantSum, 0.001 * static_cast<double>(f.size()));
    EXPECT_NEAR(truth_.End(), sum, 1e-6);
    EXPECT_GT(repeated, 0) << "no picture lasts other than the first: not a pulldown stream";
}

// Film mode: a picture lasts one film frame (1.25 frame durations) or, in an
// entry span out of cadence, what ffprobe gives it; of the interlaced
// streams only the one with such a span has pictures of the second kind, all
// in one run.
TEST_P(FilmPulldown, PicturesAreUniformOverRegularSpans) {
    const std::vector<double> honour = FfprobeDurations(path_);
    const auto& f = truth_.frames;
    ASSERT_EQ(f.size(), honour.size());
    // The shortest picture ffprobe gives is a frame without repeats.
    const double frame = *std::min_element(honour.begin(), honour.end());
    const double film = frame * 1.25;
    std::vector<std::size_t> honoured;
    double filmSeen = -1.0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        // ffprobe's durations are whole microseconds; the film pictures
        // must last exactly the same.
        if (std::fabs(f[i].duration - film) < 0.002) {
            if (filmSeen < 0.0) filmSeen = f[i].duration;
            EXPECT_NEAR(f[i].duration, filmSeen, 1e-9) << "picture " << i;
            continue;
        }
        EXPECT_NEAR(f[i].duration, honour[i], 0.001) << "picture " << i << " is neither film nor honoured";
        honoured.push_back(i);
    }
    if (GetParam().name.find("progressive") != std::string::npos) {
        // Frames repeated whole (2 and 3 frame durations) are not the field
        // cadence film mode recognises: every picture is honoured.
        EXPECT_EQ(honoured.size(), f.size());
        return;
    }
    if (GetParam().name.find("irregular") == std::string::npos) {
        EXPECT_TRUE(honoured.empty()) << honoured.size() << " pictures out of film, the first " << honoured.front();
        return;
    }
    ASSERT_FALSE(honoured.empty()) << "the span without repeats became film";
    EXPECT_EQ(honoured.back() - honoured.front() + 1, honoured.size()) << "the honoured pictures are not one run";
    // The span's own pictures lost their repeats (the next entry's leading
    // B-pictures, shown in it, kept theirs).
    const auto plain = std::count_if(honoured.begin(), honoured.end(),
                                     [&](std::size_t i) { return std::fabs(f[i].duration - frame) < 0.002; });
    EXPECT_GT(plain * 2, static_cast<long>(honoured.size()));
}

TEST_P(ExactnessProperty, ExactSeeksFreshAndChained) {
    const auto& f = truth_.frames;
    std::mt19937 rng(std::hash<std::string>{}(GetParam().name));
    std::uniform_int_distribution<std::size_t> pick(0, f.size() - 1);
    std::uniform_real_distribution<double> within(0.0, 1.0);

    std::vector<std::pair<double, std::string>> times;
    for (int k = 0; k < 8; ++k) times.push_back({f[pick(rng)].time, "own stamp"});
    for (int k = 0; k < 8; ++k) {
        const Delivered& d = f[pick(rng)];
        times.push_back({std::floor(d.time + within(rng) * d.duration), "whole ms"});
    }
    for (int k = 0; k < 8; ++k) {
        const Delivered& d = f[pick(rng)];
        times.push_back({d.time + within(rng) * d.duration, "inside"});
    }
    times.push_back({f.back().time, "last picture"});
    times.push_back({0.0, "start"});
    times.push_back({truth_.End() + 1000.0, "past the end"});

    // Fresh readers, each read to the end for two of them.
    for (std::size_t k = 0; k < 3; ++k)
        CheckSeek(OpenReader(path_, GetParam().pulldown), times[k * 9].first, "fresh " + times[k * 9].second, k < 2);
    // One reader for all, in a shuffled order: backwards, forwards, far and near.
    std::shuffle(times.begin(), times.end(), rng);
    auto reader = OpenReader(path_, GetParam().pulldown);
    for (const auto& [t, how] : times) CheckSeek(reader, t, "chained " + how);
    CheckSeek(reader, times.front().first, "chained then to the end", true);
}

TEST_P(ExactnessProperty, SkipLandsWhereTimePlusSpanLands) {
    const auto& f = truth_.frames;
    std::mt19937 rng(std::hash<std::string>{}(GetParam().name) + 1);
    std::uniform_int_distribution<std::size_t> pick(0, f.size() - 1);
    std::uniform_real_distribution<double> span(0.01, 1500.0);
    auto reader = OpenReader(path_, GetParam().pulldown);
    for (int k = 0; k < 10; ++k) {
        const std::size_t i = pick(rng);
        const double d =
            k % 3 == 0 ? f[std::min(i + 1 + k, f.size() - 1)].time - (f[i].time + f[i].duration) : span(rng);
        if (!(d > 0.0)) continue;
        SCOPED_TRACE(GetParam().name + " read picture " + std::to_string(i) + " then skip " + std::to_string(d));
        ASSERT_EQ(reader->Seek(f[i].time), S_OK);
        Delivered first;
        ASSERT_TRUE(ReadOne(reader, &first));
        ASSERT_EQ(first.md5, f[i].md5);
        ASSERT_EQ(reader->SkipVideo(d), S_OK);
        const double t = f[i].time + f[i].duration + d;
        const int want = FrameAtTime(truth_, t);
        Delivered next;
        if (want < 0) {
            EXPECT_FALSE(ReadOne(reader, &next));
            continue;
        }
        ASSERT_TRUE(ReadOne(reader, &next));
        EXPECT_EQ(next.md5, f[want].md5) << "wants picture " << want;
        EXPECT_NEAR(next.time, t, kEps);
    }
}

TEST_P(ExactnessProperty, FastModesLandOnAnEntryAndShowItsPicture) {
    const auto& f = truth_.frames;
    if (truth_.entries.empty()) GTEST_SKIP() << "no entries";
    std::mt19937 rng(std::hash<std::string>{}(GetParam().name) + 2);
    std::uniform_real_distribution<double> anywhere(0.0, truth_.End());
    auto reader = OpenReader(path_, GetParam().pulldown);
    for (LONG mode : {1, 2}) {
        ASSERT_EQ(reader->put_SeekMode(mode), S_OK);
        for (int k = 0; k < 8; ++k) {
            const double t = k == 0 ? truth_.entries.back().time : anywhere(rng);
            SCOPED_TRACE(GetParam().name + " mode " + std::to_string(mode) + " t=" + std::to_string(t));
            ASSERT_EQ(reader->Seek(t), S_OK);
            const double landed = CurrentTime(reader);
            const bool onEntry = std::any_of(truth_.entries.begin(), truth_.entries.end(),
                                             [&](const Entry& e) { return std::fabs(e.time - landed) < kEps; });
            EXPECT_TRUE(onEntry) << "landed at " << landed;
            const int want = FrameAtTime(truth_, landed);
            ASSERT_GE(want, 0);
            EXPECT_NEAR(f[want].time, landed, kEps) << "an entry's time is a picture's start";
            Delivered d;
            ASSERT_TRUE(ReadOne(reader, &d));
            EXPECT_EQ(d.md5, f[want].md5) << "wants picture " << want;
        }
    }
}

TEST_P(ExactnessProperty, PicturesByNumberAreSequentialPictures) {
    const auto& f = truth_.frames;
    auto reader = OpenReader(path_, GetParam().pulldown);
    ComPtr<IQETm2vPictureAccess> access;
    ASSERT_EQ(reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void()), S_OK);
    LONGLONG count = -2;
    ASSERT_EQ(access->get_PictureCount(&count), S_OK);
    ASSERT_EQ(count, static_cast<LONGLONG>(f.size())) << GetParam().name;
    // Each entry's first picture is the one shown at the entry's time.
    for (LONG i = 0; i < static_cast<LONG>(truth_.entries.size()); ++i) {
        LONGLONG number = -1;
        ASSERT_EQ(access->GetEntryPictureNumber(i, &number), S_OK);
        EXPECT_EQ(number, FrameAtTime(truth_, truth_.entries[i].time)) << "entry " << i;
    }
    std::mt19937 rng(std::hash<std::string>{}(GetParam().name) + 3);
    std::uniform_int_distribution<std::size_t> pick(0, f.size() - 1);
    std::vector<std::size_t> numbers = {0, f.size() - 1};
    for (int k = 0; k < 10; ++k) numbers.push_back(pick(rng));
    for (std::size_t n : numbers) {
        SCOPED_TRACE(GetParam().name + " picture " + std::to_string(n));
        ASSERT_EQ(access->SeekPicture(static_cast<LONGLONG>(n)), S_OK);
        LONGLONG next = -1;
        double start = -1.0;
        ASSERT_EQ(access->GetNextPicture(&next, &start), S_OK);
        EXPECT_EQ(next, static_cast<LONGLONG>(n));
        EXPECT_NEAR(start, f[n].time, kEps);
        Delivered d;
        ASSERT_TRUE(ReadOne(reader, &d));
        EXPECT_EQ(d.md5, f[n].md5);
        EXPECT_NEAR(d.time, f[n].time, kEps);
    }
    EXPECT_EQ(access->SeekPicture(static_cast<LONGLONG>(f.size())), E_INVALIDARG);
    // After a seek by time, the next picture's number and own start.
    const double t = f[pick(rng)].time + 0.25 * f[0].duration;
    ASSERT_EQ(reader->Seek(t), S_OK);
    LONGLONG next = -1;
    double start = -1.0;
    ASSERT_EQ(access->GetNextPicture(&next, &start), S_OK);
    const int at = FrameAtTime(truth_, t);
    EXPECT_EQ(next, at);
    EXPECT_NEAR(start, f[at].time, kEps);
}

// The times found without decoding are those decoding gives, to the bit:
// from the start in one call or in pieces, and from any picture on.
TEST_P(ExactnessProperty, TimesWithoutDecodingAreSequentialReadingsTimes) {
    const auto& f = truth_.frames;
    auto reader = OpenReader(path_, GetParam().pulldown);
    ComPtr<IQETm2vPictureTimes> times;
    ASSERT_EQ(reader->QueryInterface(IID_IQETm2vPictureTimes, times.put_void()), S_OK);
    std::vector<double> starts(f.size() + 5), durations(f.size() + 5);
    LONG filled = -1;
    ASSERT_EQ(times->GetPictureTimes(0, static_cast<LONG>(starts.size()), starts.data(), durations.data(), &filled),
              S_OK);
    ASSERT_EQ(filled, static_cast<LONG>(f.size())) << GetParam().name;
    for (std::size_t i = 0; i < f.size(); ++i) {
        ASSERT_EQ(starts[i], f[i].time) << "picture " << i;
        ASSERT_EQ(durations[i], f[i].duration) << "picture " << i;
    }
    // In pieces of 7, each call reading on where the last ended.
    for (std::size_t from = 0; from < f.size(); from += 7) {
        double s[7], d[7];
        ASSERT_EQ(times->GetPictureTimes(static_cast<LONGLONG>(from), 7, s, d, &filled), S_OK);
        ASSERT_EQ(filled, static_cast<LONG>(std::min<std::size_t>(7, f.size() - from)));
        for (LONG k = 0; k < filled; ++k) ASSERT_EQ(s[k], f[from + k].time) << "picture " << from + k;
    }
    // From pictures taken at random, each a fresh search.
    std::mt19937 rng(std::hash<std::string>{}(GetParam().name) + 5);
    std::uniform_int_distribution<std::size_t> pick(0, f.size() - 1);
    for (int k = 0; k < 8; ++k) {
        const std::size_t n = pick(rng);
        double s[3], d[3];
        ASSERT_EQ(times->GetPictureTimes(static_cast<LONGLONG>(n), 3, s, d, &filled), S_OK);
        ASSERT_EQ(filled, static_cast<LONG>(std::min<std::size_t>(3, f.size() - n)));
        for (LONG j = 0; j < filled; ++j) {
            ASSERT_NEAR(s[j], f[n + j].time, kEps) << "picture " << n + j;
            ASSERT_NEAR(d[j], f[n + j].duration, kEps) << "picture " << n + j;
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Streams, ExactnessProperty, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Streams, HonourPulldown, ::testing::ValuesIn(PulldownCases("honour")), CaseName);
INSTANTIATE_TEST_SUITE_P(Streams, FilmPulldown, ::testing::ValuesIn(PulldownCases("film")), CaseName);

}  // namespace
