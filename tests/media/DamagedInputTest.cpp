// Damaged and foreign input: truncated, zeroed, flipped and random bytes.
// Nothing may crash or hang, the parser keeps counting pictures as the index
// does, and held memory stays bounded.
#include <gtest/gtest.h>

#include <random>

#include "media/StreamParser.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace media_test;
using QETMedia::MakeComObject;
using QETMedia::StreamParser;

// Random bytes with start codes planted often, so that headers and pictures
// of every kind (valid or not) meet buffer edges and each other.
Bytes Garbage(std::uint32_t seed, std::size_t size) {
    std::mt19937 rng(seed);
    Bytes s(size);
    for (auto& b : s) b = static_cast<std::uint8_t>(rng());
    const std::uint8_t codes[] = {0x00, 0x00, 0x00, 0xB3, 0xB8, 0xB5, 0xB7, 0xB2, 0x01, 0xAF};
    for (std::size_t i = 0; i + 8 < size; i += 1 + rng() % 40) {
        s[i] = 0;
        s[i + 1] = 0;
        s[i + 2] = 1;
        s[i + 3] = codes[rng() % sizeof codes];
    }
    return s;
}

TEST(DamagedInput, ParserCountsGarbageAsTheIndexDoes) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        Bytes s = Garbage(seed, 200000);
        for (const Split& split : {FixedSplit(10240), RandomSplit(seed, 13), FixedSplit(1)}) {
            ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
            EXPECT_EQ(ParseAll(parser.get(), s, split).size(), CountPictureHeaders(s)) << "seed " << seed;
        }
    }
}

TEST(DamagedInput, DecoderSurvivesGarbage) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        Bytes s = Garbage(seed, 300000);
        // A real sequence header first, so that the decoder gets going.
        Bytes real = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_no_b"));
        s.insert(s.begin(), real.begin(), real.begin() + 30000);
        auto pictures = DecodeAll(s, RandomSplit(seed, 20000));
        EXPECT_LE(pictures.size(), CountPictureHeaders(s));
    }
}

TEST(DamagedInput, TruncatedZeroedAndFlippedStreams) {
    for (const char* name : {"mpeg2_pal_open", "mpeg1_cif", "mpeg2_interlaced"}) {
        SCOPED_TRACE(name);
        Bytes original = qet_test::ReadFileBytes(qet_test::TestStream(name));
        std::mt19937 rng(42);
        std::vector<Bytes> variants;
        for (std::size_t cut : {original.size() / 3, original.size() / 2 + 17, original.size() - 5})
            variants.emplace_back(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut));
        Bytes zeroed = original;
        for (int k = 0; k < 6; ++k) {
            std::size_t at = rng() % (zeroed.size() - 4000);
            std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(at),
                      zeroed.begin() + static_cast<std::ptrdiff_t>(at + 4000), 0);
        }
        variants.push_back(zeroed);
        Bytes flipped = original;
        for (int k = 0; k < 2000; ++k) flipped[rng() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        variants.push_back(flipped);
        for (const Bytes& v : variants) {
            auto pictures = DecodeAll(v, FixedSplit(10240));
            EXPECT_LE(pictures.size(), CountPictureHeaders(v));
            EXPECT_GT(pictures.size(), 0u);
        }
    }
}

TEST(DamagedInput, DPicturesNeverCrash) {
    std::string path = qet_test::CorpusStream("conf-tcela-18-d-pict.m1v");
    QET_SKIP_WITHOUT_CORPUS(path);
    Bytes s = qet_test::ReadFileBytes(path);
    auto pictures = DecodeAll(s, FixedSplit(10240));
    // libavcodec decodes none of them, as ffmpeg shows.
    EXPECT_EQ(pictures.size(), qet_test::FrameMd5s(path).size());
}

TEST(DamagedInput, OverlongPictureIsLetOutAndMemoryStaysBounded) {
    Bytes head = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_no_b"));
    head.resize(40000);  // a few whole frames, then a picture that never ends
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    std::size_t frames = 0, largest = 0;
    auto take = [&] {
        for (;;) {
            ComPtr<IUnknown> object;
            parser->GetFrame(0, object.put());
            if (!object) return;
            ComPtr<IMediaData> media;
            object.As(IID_IMediaData, &media);
            LONG n = 0;
            media->GetValidLength(&n);
            largest = std::max(largest, static_cast<std::size_t>(n));
            ++frames;
        }
    };
    ComPtr<IMediaData> buffer = MakeBuffer(head.data(), head.size());
    parser->PutBuffer(buffer.get(), nullptr);
    take();
    std::size_t before = frames;
    Bytes filler(1 << 20, 0xFF);
    for (int i = 0; i < 40; ++i) {
        buffer = MakeBuffer(filler.data(), filler.size());
        parser->PutBuffer(buffer.get(), nullptr);
        take();
    }
    EXPECT_EQ(frames, before + 1) << "the overlong picture should have come out once";
    EXPECT_LE(largest, StreamParser::kMaxFrameBytes + filler.size());
    // The rest of it is dropped; a new stream after it parses again.
    std::size_t total = CountPictureHeaders(head);
    ComPtr<IMediaData> again = MakeBuffer(head.data(), head.size());
    parser->PutBuffer(again.get(), nullptr);
    parser->EndOfStream();
    take();
    EXPECT_EQ(frames, 2 * total);
}

}  // namespace
