/*
 * Feeds a stream to the parser, or to parser and decoder together, in buffers of chosen sizes, and
 * turns the results into plain values a test can compare. A Split gives the size of the next
 * buffer, MakeBuffer wraps the bytes, and whatever is ready is taken out before the next buffer
 * goes in. Decoded pictures are reduced to an MD5 and their properties. The picture header count
 * is made from the raw bytes without the parser, so it can serve as the expected value for the
 * parser's output. Failures are reported through gtest, so these helpers belong inside a running
 * test.
 */
#include "tests/media/MediaTestSupport.h"

#include <cstdio>
#include <random>

extern "C" {
#include <libavutil/md5.h>
}

#include <gtest/gtest.h>

#include "media/MediaBuffer.h"
#include "media/StreamParser.h"
#include "media/VideoDecoder.h"
#include "tests/support/TestStreams.h"

namespace media_test {

Split FixedSplit(std::size_t size) {
    // The size must be at least 1, because the feeding loops advance by this value and would not
    // end with 0.
    return [size](std::size_t) { return size; };
}

Split RandomSplit(std::uint32_t seed, std::size_t maxSize) {
    // Copies of a std::function copy its lambda, so the generator sits behind a shared pointer:
    // copies continue one common sequence instead of each repeating it. The lower bound of 1 below
    // keeps the feeding loops moving.
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng, maxSize](std::size_t) { return std::uniform_int_distribution<std::size_t>(1, maxSize)(*rng); };
}

std::size_t CountPictureHeaders(const Bytes& s) {
    std::size_t count = 0;
    // Holds the last four bytes read. Starting with all ones means that a match needs four real
    // bytes, so i - 3 below cannot go under zero.
    std::uint32_t reg = 0xFFFFFFFF;
    bool rateValid = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        reg = (reg << 8) | s[i];
        // Matches 00 00 01 xx with i on the xx byte. A start code at bytes 10 to 13 is seen at i =
        // 13 and gives pos = 10.
        if ((reg & 0xFFFFFF00) != 0x00000100) continue;
        std::size_t pos = i - 3;
        // Sequence headers get this treatment only until one has carried a valid frame rate code;
        // later ones take the last branch like other start codes.
        if (reg == 0x000001B3 && !rateValid) {
            if (pos + 7 < s.size()) {
                // Three bytes of width and height follow the start code, so byte 7 holds the
                // aspect ratio in its high half and the frame rate code in its low half.
                unsigned code = s[pos + 7] & 0x0F;
                rateValid = code >= 1 && code <= 8;
                // The loop's own increment follows, so the scan goes on at pos + 8 and a start
                // code beginning inside these bytes is not seen.
                i = pos + 7;
            } else {
                i = pos + 4;
            }
            reg = 0xFFFFFFFF;
        } else if (reg == 0x00000100 && pos + 5 < s.size()) {
            // The temporal reference takes ten bits, so its last two open this byte and the three
            // bits of the type follow. For 0x50, 0x50 >> 3 is 0x0A, and its low three bits give
            // type 2.
            unsigned type = (s[pos + 5] >> 3) & 7;
            if (type >= 1 && type <= 4) {
                ++count;
            } else {
                // libavcodec decodes it all the same when a picture coding
                // extension (B5, id 8) is the next start code.
                std::size_t next = pos + 1;
                while (next + 3 < s.size() && !(s[next] == 0 && s[next + 1] == 0 && s[next + 2] == 1)) ++next;
                // If no further start code exists, next stops three bytes before the end at the
                // latest and the length test fails, so nothing is read past the end.
                if (next + 8 <= s.size() && s[next + 3] == 0xB5 && (s[next + 4] >> 4) == 8) ++count;
            }
            // The scanner searches on from the next byte.
            i = pos;
            // The reset is what lets the loop end. With the old register 00 00 01 00 kept, reading
            // 00 01 00 again from pos + 1 would rebuild the same value and find this header over
            // and over.
            reg = 0xFFFFFFFF;
        } else {
            i = pos;
            reg = 0xFFFFFFFF;
        }
    }
    return count;
}

ComPtr<IMediaData> MakeBuffer(const std::uint8_t* data, std::size_t n) {
    ComPtr<QETMedia::MediaBuffer> buffer = QETMedia::MakeComObject<QETMedia::MediaBuffer>();
    EXPECT_EQ(buffer->Allocate(static_cast<LONG>(n)), S_OK);
    BYTE* p = nullptr;
    buffer->GetBuffer(&p);
    // With n = 0 the data pointer may be null and is not touched.
    if (n) std::copy(data, data + n, p);
    EXPECT_EQ(buffer->SetValidLength(static_cast<LONG>(n)), S_OK);
    return ComPtr<IMediaData>(buffer.get());
}

namespace {

// GetFrame answers S_OK with a null object when nothing is ready, and that ends the loop. The
// result goes out through a pointer because ASSERT macros need a function returning void.
void TakeFrames(IStreamParser* parser, std::vector<ParsedFrame>* out) {
    for (;;) {
        ComPtr<IUnknown> object;
        ASSERT_EQ(parser->GetFrame(0, object.put()), S_OK);
        if (!object) return;
        ComPtr<ICompressedVideoFrame> frame;
        ASSERT_EQ(object.As(IID_ICompressedVideoFrame, &frame), S_OK);
        ParsedFrame f;
        const BYTE* data = nullptr;
        LONG length = 0;
        frame->GetData(&data, &length);
        f.bytes.assign(data, data + length);
        frame->GetPictureType(&f.type);
        frame->GetTemporalReference(&f.temporalReference);
        frame->GetDuration(&f.duration);
        // The object is kept beside the copied values so that a test can ask it for further
        // interfaces, such as IMediaData for the time stamp.
        f.object = object;
        out->push_back(std::move(f));
    }
}

}  // namespace

std::vector<ParsedFrame> ParseAll(IStreamParser* parser, const Bytes& stream, const Split& split) {
    std::vector<ParsedFrame> frames;
    std::size_t pos = 0;
    for (std::size_t index = 0; pos < stream.size(); ++index) {
        std::size_t n = std::min(split(index), stream.size() - pos);
        ComPtr<IMediaData> buffer = MakeBuffer(stream.data() + pos, n);
        // Starting at -1 shows up a parser that leaves the value unwritten; the whole buffer has
        // to be taken in one call.
        LONG consumed = -1;
        EXPECT_EQ(parser->PutBuffer(buffer.get(), &consumed), S_OK);
        EXPECT_EQ(consumed, static_cast<LONG>(n));
        pos += n;
        TakeFrames(parser, &frames);
    }
    EXPECT_EQ(parser->EndOfStream(), S_OK);
    // The last picture has no following header to mark its end, so it comes out only after
    // EndOfStream and needs this second round.
    TakeFrames(parser, &frames);
    return frames;
}

std::string PictureMd5(IUncompressedVideoFrame* picture) {
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    for (LONG plane = 0; plane < 3; ++plane) {
        const BYTE* data = nullptr;
        LONG stride = 0, w = 0, h = 0;
        EXPECT_EQ(picture->GetPlane(plane, &data, &stride, &w, &h), S_OK);
        // Rows lie stride bytes apart but only w bytes of each are hashed, so padding does not
        // change the digest. The cast makes the offset a pointer-sized product, which a LONG might
        // be too small for.
        for (LONG y = 0; y < h; ++y) av_md5_update(md5, data + static_cast<std::ptrdiff_t>(y) * stride, w);
    }
    std::uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    char text[33];
    // Each call writes two digits and a terminator that the next call overwrites; 16 bytes make 32
    // digits, and the last terminator fills the 33rd place.
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

DecodedPicture Describe(IUnknown* object) {
    DecodedPicture d;
    ComPtr<IUncompressedVideoFrame> picture;
    EXPECT_EQ(ComPtr<IUnknown>(object).As(IID_IUncompressedVideoFrame, &picture), S_OK);
    // The failed query is already reported, and the caller gets the defaults with an empty digest.
    if (!picture) return d;
    d.md5 = PictureMd5(picture.get());
    picture->GetDuration(&d.duration);
    picture->GetPictureType(&d.type);
    picture->GetWidth(&d.width);
    picture->GetHeight(&d.height);
    picture->GetChromaFormat(&d.chroma);
    picture->GetTimeStamp(&d.timeStamp);
    ComPtr<IMediaData> media;
    // This interface is optional here: without it the marker keeps its default of 0.
    if (ComPtr<IUnknown>(object).As(IID_IMediaData, &media) == S_OK) media->GetSeekMarker(&d.marker);
    return d;
}

void CollectPictures(IVideoDecoder* decoder, std::vector<DecodedPicture>* out) {
    for (;;) {
        ComPtr<IUnknown> picture;
        ASSERT_EQ(decoder->GetPicture(picture.put()), S_OK);
        if (!picture) return;
        out->push_back(Describe(picture.get()));
    }
}

std::vector<std::string> FrameMd5sUnscaled(const std::string& path) {
    return qet_test::FrameMd5s(path, "-autoscale 0");
}

std::vector<DecodedPicture> DecodeAll(const Bytes& stream, const Split& split, int threads) {
    ComPtr<QETMedia::StreamParser> parser = QETMedia::MakeComObject<QETMedia::StreamParser>();
    ComPtr<QETMedia::VideoDecoder> decoder = QETMedia::MakeComObject<QETMedia::VideoDecoder>(threads);
    std::vector<DecodedPicture> pictures;
    bool started = false;
    std::size_t pos = 0;
    // Runs after each buffer and once more at the end. Until the parser knows the format it
    // returns without taking frames, which stay in the parser; after that the decoder is set up
    // once and given every frame that is ready.
    auto pump = [&] {
        for (;;) {
            if (!started) {
                ComPtr<IUnknown> format;
                parser->GetFormat(0, format.put());
                if (!format) return;
                EXPECT_EQ(decoder->SetInputFormat(format.get()), S_OK);
                EXPECT_EQ(decoder->Start(), S_OK);
                started = true;
            }
            ComPtr<IUnknown> frame;
            parser->GetFrame(0, frame.put());
            if (!frame) return;
            decoder->PutFrame(0, frame.get());
            CollectPictures(decoder.get(), &pictures);
        }
    };
    for (std::size_t index = 0; pos < stream.size(); ++index) {
        std::size_t n = std::min(split(index), stream.size() - pos);
        ComPtr<IMediaData> buffer = MakeBuffer(stream.data() + pos, n);
        parser->PutBuffer(buffer.get(), nullptr);
        pos += n;
        pump();
    }
    // The order matters: EndOfStream releases the last frame, pump hands it to the decoder, and
    // only then can Drain bring out the pictures still held back.
    parser->EndOfStream();
    pump();
    decoder->Drain();
    CollectPictures(decoder.get(), &pictures);
    return pictures;
}

}  // namespace media_test
