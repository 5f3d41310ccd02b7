// The format object: what the parser reports for real streams, when it
// becomes available, and the class factory's empty object.
#include <gtest/gtest.h>

#include "media/ComponentRegistry.h"
#include "media/StreamParser.h"
#include "media/VideoFormat.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace media_test;
using QETMedia::MakeComObject;
using QETMedia::StreamParser;

// Gives a new parser the first feed bytes of the stream, or the whole stream if it is shorter, in
// a single buffer, and asks for its format. GetFormat is expected to return S_OK even when it
// hands out no object; the result is then null, which NotBeforeTheSequenceExtension relies on. The
// parser is released on return, so callers use a format that has to outlive it.
ComPtr<IVideoFormat> FormatOf(const Bytes& stream, std::size_t feed) {
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    ComPtr<IMediaData> buffer = MakeBuffer(stream.data(), std::min(feed, stream.size()));
    parser->PutBuffer(buffer.get(), nullptr);
    ComPtr<IUnknown> object;
    EXPECT_EQ(parser->GetFormat(0, object.put()), S_OK);
    ComPtr<IVideoFormat> format;
    if (object) {
        EXPECT_EQ(object.As(IID_IVideoFormat, &format), S_OK);
    }
    return format;
}

struct FormatCase {
    const char* stream;
    DWORD compression;
    // The display aspect is a reduced ratio: 720x576 is listed as 5:4 and 352x288 as 11:9. It need
    // not follow from the picture size, as the 720x486 row expects 4:3 and not 40:27. The frame
    // rate is a fraction, so that 30000/1001 stays exact.
    LONG width, height, aspectNum, aspectDen, rateNum, rateDen, chroma, profile, level;
    bool interlaced;
};

class ParserFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ParserFormat, DescribesTheStream) {
    const FormatCase& c = GetParam();
    // The first letter chooses the source: "conf-..." names a corpus file, and "mpeg..." a test
    // stream. A test stream whose name began with c would be looked for in the corpus.
    std::string path = c.stream[0] == 'c' ? qet_test::CorpusStream(c.stream) : qet_test::TestStream(c.stream);
    QET_SKIP_WITHOUT_CORPUS(path);
    ComPtr<IVideoFormat> f = FormatOf(qet_test::ReadFileBytes(path), 10240);
    ASSERT_TRUE(f);
    DWORD code = 0;
    // Profile and level start at -1 because the MPEG-1 row expects 0 for both; starting at 0, they
    // would pass even if the call wrote nothing.
    LONG w = 0, h = 0, an = 0, ad = 0, rn = 0, rd = 0, chroma = 0, profile = -1, level = -1;
    VARIANT_BOOL interlaced = 0;
    f->GetCompression(&code);
    f->GetWidth(&w);
    f->GetHeight(&h);
    f->GetDisplayAspect(&an, &ad);
    f->GetFrameRate(&rn, &rd);
    f->GetChromaFormat(&chroma);
    f->GetProfileLevel(&profile, &level);
    f->GetInterlaced(&interlaced);
    EXPECT_EQ(code, c.compression);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(an, c.aspectNum);
    EXPECT_EQ(ad, c.aspectDen);
    EXPECT_EQ(rn, c.rateNum);
    EXPECT_EQ(rd, c.rateDen);
    EXPECT_EQ(chroma, c.chroma);
    EXPECT_EQ(profile, c.profile);
    EXPECT_EQ(level, c.level);
    // A true VARIANT_BOOL is -1, so it is reduced to a bool before the comparison.
    EXPECT_EQ(interlaced != 0, c.interlaced);
    SHORT fixed = 1;
    f->GetBitrateFixed(&fixed);
    EXPECT_EQ(fixed, 0);
}

// Values as ffprobe reports them (profile 4 = Main, 8 with level 5 = 4:2:2 at main level).
INSTANTIATE_TEST_SUITE_P(
    Streams, ParserFormat,
    ::testing::Values(
        FormatCase{"mpeg2_pal_open", QET_FOURCC_MPG2, 720, 576, 5, 4, 25, 1, QET_CHROMA_420, 4, 8, false},
        FormatCase{"mpeg2_422", QET_FOURCC_MPG2, 720, 576, 5, 4, 25, 1, QET_CHROMA_422, 8, 5, false},
        FormatCase{"mpeg2_ntsc", QET_FOURCC_MPG2, 720, 480, 3, 2, 30000, 1001, QET_CHROMA_420, 4, 8, false},
        FormatCase{"mpeg2_interlaced", QET_FOURCC_MPG2, 720, 576, 5, 4, 25, 1, QET_CHROMA_420, 4, 8, true},
        FormatCase{"mpeg2_5994", QET_FOURCC_MPG2, 640, 360, 16, 9, 60000, 1001, QET_CHROMA_420, 4, 8, false},
        FormatCase{"mpeg1_cif", QET_FOURCC_MPG1, 352, 288, 11, 9, 25, 1, QET_CHROMA_420, 0, 0, false},
        FormatCase{"conf-tek7-422-smallslices.m2v", QET_FOURCC_MPG2, 720, 486, 4, 3, 30000, 1001, QET_CHROMA_422, 8, 5,
                   true}),
    [](const auto& info) {
        // gtest takes only letters, digits and underscores in a parameter name, so
        // "conf-tek7-422-smallslices.m2v" becomes "conf_tek7_422_smallslices_m2v". Names must
        // still differ after this.
        std::string n = info.param.stream;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(ParserFormat, BitrateFromTheSequenceHeaderUntilSet) {
    Bytes s = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_pal_open"));
    ComPtr<IVideoFormat> f = FormatOf(s, 10240);
    ASSERT_TRUE(f);
    // bit_rate_value in 400 bit/s units: 18 bits from byte 8, plus 12 extension bits.
    std::uint32_t value = (s[8] << 10) | (s[9] << 2) | (s[10] >> 6);
    LONG bitrate = 0;
    f->GetBitrate(&bitrate);
    // The 12 extension bits stand above these 18, so they can raise the reported rate but not
    // lower it.
    EXPECT_GE(static_cast<std::int64_t>(bitrate), static_cast<std::int64_t>(value) * 400);
    EXPECT_GT(bitrate, 0);
    EXPECT_EQ(f->SetBitrate(200000), S_OK);
    f->GetBitrate(&bitrate);
    EXPECT_EQ(bitrate, 200000);
}

// The search starts past the first start code, in bytes 0 to 3, and stops at the next one, which
// must be the extension's.
TEST(ParserFormat, NotBeforeTheSequenceExtension) {
    Bytes s = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_pal_open"));
    // The sequence header alone (with its matrices, if any) is not enough.
    std::size_t ext = 4;
    while (!(s[ext] == 0 && s[ext + 1] == 0 && s[ext + 2] == 1)) ++ext;
    ASSERT_EQ(s[ext + 3], 0xB5);
    // Six bytes take in the extension's start code and two of its six payload bytes, so the parser
    // has seen the extension begin but not end.
    EXPECT_FALSE(FormatOf(s, ext + 6));
    // A sequence header with both matrices takes 140 bytes and the extension 10, so 200 bytes are
    // enough without a whole picture.
    ComPtr<IVideoFormat> f = FormatOf(s, 200);
    ASSERT_TRUE(f);
    DWORD code = 0;
    f->GetCompression(&code);
    EXPECT_EQ(code, QET_FOURCC_MPG2);
}

TEST(ParserFormat, TheSameObjectEveryTime) {
    Bytes s = qet_test::ReadFileBytes(qet_test::TestStream("mpeg1_cif"));
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    ComPtr<IMediaData> buffer = MakeBuffer(s.data(), 10240);
    parser->PutBuffer(buffer.get(), nullptr);
    ComPtr<IUnknown> a, b;
    parser->GetFormat(0, a.put());
    parser->Restart();
    parser->GetFormat(0, b.put());
    // Two nulls would compare equal below, so the first is checked. Both references are still held
    // there, so equal pointers cannot come from a reused address.
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
}

TEST(FactoryFormat, EmptyUntilSetCompression) {
    ComPtr<IVideoFormat> f;
    ASSERT_EQ(QETMedia::CreateComponent(CLSID_VideoFormat, IID_IVideoFormat, f.put_void()), S_OK);
    // The outputs start at 1, so the zeros expected below must have been written by the calls.
    DWORD code = 1;
    LONG w = 1, bitrate = 1;
    f->GetCompression(&code);
    f->GetWidth(&w);
    f->GetBitrate(&bitrate);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(bitrate, 0);
    EXPECT_EQ(f->SetFormatKind(21), S_OK);
    EXPECT_EQ(f->SetFormatKind(3), E_INVALIDARG);
    EXPECT_EQ(f->SetCompression(QET_FOURCC_MPG1), S_OK);
    f->GetCompression(&code);
    EXPECT_EQ(code, QET_FOURCC_MPG1);
    EXPECT_EQ(f->GetWidth(nullptr), E_POINTER);
}

}  // namespace
