// The parser on small hand-built streams: where frames are cut, which
// pictures count, durations, the end of the stream, Restart and settings.
#include <gtest/gtest.h>

#include "media/CodedPictureInfo.h"
#include "media/CompressedVideoFrame.h"
#include "media/StreamParser.h"
#include "tests/media/MediaTestSupport.h"

namespace {

using namespace media_test;
using QETMedia::MakeComObject;
using QETMedia::StreamParser;

// Builds a stream and remembers where each piece begins.
struct Builder {
    Bytes s;
    // Returns the offset of the piece's first byte, so a test can name a frame as the range from
    // one piece's start to another's.
    std::size_t Add(std::initializer_list<std::uint8_t> bytes) {
        std::size_t at = s.size();
        s.insert(s.end(), bytes);
        return at;
    }
    // 352x288, aspect 1, the given frame_rate_code, bit_rate 1000 (400 kbit/s).
    std::size_t Sequence(std::uint8_t rateCode) {
        // Width and height are 12 bits each, packed into three bytes: 0x160 is 352 and 0x120 is
        // 288. The rate code fills the low four bits of the next byte, below the aspect code, so
        // it must stay under 16. The header is 14 bytes long.
        return Add({0, 0, 1, 0xB3, 0x16, 0x01, 0x20, static_cast<std::uint8_t>(0x10 | rateCode), 0x00, 0x0F, 0xA3, 0x20,
                    0x00, 0x00});
    }
    // Main profile @ main level, progressive, 4:2:0.
    std::size_t SequenceExtension() { return Add({0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00}); }
    std::size_t Group(bool closed) {
        // The last byte carries closed_gop in bit 6 (0x40); broken_link, bit 5, stays clear.
        return Add({0, 0, 1, 0xB8, 0x00, 0x08, 0x00, static_cast<std::uint8_t>(closed ? 0x40 : 0x00)});
    }
    // The ten-bit temporal reference is split: its upper eight bits fill byte 4 and its lower two
    // open byte 5, followed by the three-bit type. Picture(2, 5) gives 0x01 and 0x50. The type is
    // not checked, which lets tests build invalid pictures.
    std::size_t Picture(unsigned type, unsigned tr) {
        return Add({0, 0, 1, 0x00, static_cast<std::uint8_t>(tr >> 2),
                    static_cast<std::uint8_t>(((tr & 3) << 6) | (type << 3)), 0xFF, 0xF8});
    }
    // The payload holds no zero byte, so it can never look like a start code. A picture with its
    // slice takes 8 + 9 = 17 bytes.
    std::size_t Slice() { return Add({0, 0, 1, 0x01, 0x12, 0x34, 0x56, 0x78, 0x9A}); }
    std::size_t End() { return Add({0, 0, 1, 0xB7}); }
    // The end offset is exclusive, so the start of the next frame's first piece serves as the end
    // of this one.
    Bytes Range(std::size_t from, std::size_t to) const {
        return Bytes(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to));
    }
};

// Uses a new parser each time, so results depend only on the bytes and the split.
std::vector<ParsedFrame> Parse(const Bytes& s, std::size_t split = 10240) {
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    return ParseAll(parser.get(), s, FixedSplit(split));
}

TEST(StreamParserCuts, HeadersTravelWithTheFollowingPicture) {
    Builder b;
    std::size_t seq1 = b.Sequence(3);
    b.Group(true);
    b.Picture(1, 0);
    b.Slice();
    std::size_t p2 = b.Picture(2, 1);
    b.Slice();
    // This header ends the P-picture's frame and opens the next one. With pieces of 14, 8, 8 and 9
    // bytes, the four frames start at offsets 0, 39, 56 and 95.
    std::size_t seq2 = b.Sequence(3);
    b.Group(false);
    b.Picture(1, 0);
    b.Slice();
    std::size_t gop3 = b.Group(false);
    b.Picture(1, 0);
    b.Slice();
    b.End();
    // Every split, one byte up, cuts the same frames.
    for (std::size_t split : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{10240}}) {
        SCOPED_TRACE(split);
        auto frames = Parse(b.s, split);
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(frames[0].bytes, b.Range(seq1, p2));
        EXPECT_EQ(frames[1].bytes, b.Range(p2, seq2));
        EXPECT_EQ(frames[2].bytes, b.Range(seq2, gop3));
        // The sequence end code goes with the last picture.
        EXPECT_EQ(frames[3].bytes, b.Range(gop3, b.s.size()));
        EXPECT_EQ(frames[0].type, 1);
        EXPECT_EQ(frames[1].type, 2);
        EXPECT_EQ(frames[1].temporalReference, 1);
    }
}

// What the pump and the decoder read of a frame's headers.
QETMedia::CodedPictureInfo HandedOn(const ParsedFrame& f) {
    // Reads through the frame object and not through the copied bytes, so it sees what a consumer
    // of the frame would. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    ComPtr<ICompressedVideoFrame> frame;
    EXPECT_EQ(f.object->QueryInterface(IID_ICompressedVideoFrame, frame.put_void()), S_OK);
    const BYTE* data = nullptr;
    LONG length = 0;
    EXPECT_EQ(frame->GetData(&data, &length), S_OK);
    return QETMedia::CodedPictureOf(frame.get(), data, length);
}

TEST(StreamParserCuts, EachFrameHandsOnWhatItsOwnHeadersSay) {
    Builder b;
    b.Sequence(3);
    b.SequenceExtension();
    b.Group(true);
    b.Picture(1, 2);
    b.Slice();
    b.Picture(3, 0);
    b.Slice();
    b.Group(false);
    b.Picture(2, 5);
    b.Slice();
    b.End();
    for (std::size_t split : {std::size_t{1}, std::size_t{3}, std::size_t{10240}}) {
        SCOPED_TRACE(split);
        const auto frames = Parse(b.s, split);
        ASSERT_EQ(frames.size(), 3u);
        struct Want {
            unsigned type, temporalReference;
            bool sequence, group, closed, ends;
        } want[] = {
            {1, 2, true, true, true, false}, {3, 0, false, false, false, false}, {2, 5, false, true, false, true}};
        // The B-picture has no headers of its own, so its group and closed flags must be false
        // although it belongs to the closed group opened before it. Nothing may leak from one
        // frame's information into the next.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const QETMedia::CodedPictureInfo info = HandedOn(frames[i]);
            EXPECT_EQ(info.type, want[i].type);
            EXPECT_EQ(info.temporalReference, want[i].temporalReference);
            EXPECT_EQ(info.hasSequenceHeader, want[i].sequence);
            // Extension and progressive flag are tested together, since the only sequence
            // extension in this stream sets both and travels with the first frame.
            EXPECT_EQ(info.hasSequenceExtension && info.progressiveSequence, want[i].sequence);
            EXPECT_EQ(info.hasGroupHeader, want[i].group);
            EXPECT_EQ(info.closedGop, want[i].closed);
            EXPECT_EQ(info.endsSequence, want[i].ends);
            // What the frame hands on must equal a fresh parse of its bytes alone, whatever the
            // split was.
            EXPECT_EQ(info, QETMedia::ParseCodedPicture(frames[i].bytes.data(), frames[i].bytes.size()));
        }
    }
}

TEST(StreamParserCuts, AFrameWhoseBytesWereOpenedForWritingIsReadAgain) {
    Builder b;
    b.Sequence(3);
    b.Picture(1, 0);
    b.Slice();
    b.Picture(2, 1);
    b.Slice();
    const auto frames = Parse(b.s);
    ASSERT_EQ(frames.size(), 2u);
    // This read comes before the write on purpose: a result remembered from it must no longer be
    // used once GetBuffer has given out the bytes.
    EXPECT_EQ(HandedOn(frames[1]).type, 2u);
    ComPtr<IMediaData> data;
    ASSERT_EQ(frames[1].object->QueryInterface(IID_IMediaData, data.put_void()), S_OK);
    BYTE* bytes = nullptr;
    ASSERT_EQ(data->GetBuffer(&bytes), S_OK);
    // The frame starts directly with its picture header, so byte 5 holds the low bits of temporal
    // reference 1 and the type. It goes from 0x50 to 0x58, which changes only the type.
    bytes[5] = static_cast<BYTE>((1 << 6) | (3 << 3));  // now a B-picture
    EXPECT_EQ(HandedOn(frames[1]).type, 3u);
}

TEST(StreamParserCuts, InvalidPictureTypesAreNotPictures) {
    // The type field has three bits; these are the four values outside the valid 1 to 4.
    for (unsigned bad : {0u, 5u, 6u, 7u}) {
        SCOPED_TRACE(bad);
        Builder b;
        std::size_t seq = b.Sequence(3);
        b.Group(true);
        b.Picture(1, 0);
        b.Slice();
        b.Picture(bad, 1);  // stays inside the intra picture's frame
        b.Slice();
        std::size_t p = b.Picture(2, 2);
        b.Slice();
        auto frames = Parse(b.s, 3);
        ASSERT_EQ(frames.size(), 2u);
        // The first frame runs over the invalid picture and its slice up to the P-picture: 14 + 8
        // + 17 + 17 = 56 bytes.
        EXPECT_EQ(frames[0].bytes, b.Range(seq, p));
        EXPECT_EQ(frames[1].bytes, b.Range(p, b.s.size()));
    }
}

TEST(StreamParserCuts, BytesBeforeTheFirstHeaderAreDropped) {
    Builder b;
    // The two trailing zeros run into the slice's start code, giving four zeros before its 1.
    // Neither these bytes nor the slice can open a frame, so the first 13 bytes vanish.
    b.Add({0x47, 0x11, 0x00, 0x00});
    b.Slice();
    std::size_t seq = b.Sequence(3);
    b.Group(true);
    b.Picture(1, 0);
    b.Slice();
    auto frames = Parse(b.s, 4);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, b.Range(seq, b.s.size()));
}

TEST(StreamParserCuts, TheLastPictureWaitsForTheEnd) {
    Builder b;
    b.Sequence(3);
    b.Group(true);
    b.Picture(1, 0);
    b.Slice();
    b.Picture(2, 1);
    b.Slice();
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    ComPtr<IMediaData> buffer = MakeBuffer(b.s.data(), b.s.size());
    ASSERT_EQ(parser->PutBuffer(buffer.get(), nullptr), S_OK);
    ComPtr<IUnknown> frame;
    // The intra picture is ready because the P-picture's header, already in the buffer, marks its
    // end.
    ASSERT_EQ(parser->GetFrame(0, frame.put()), S_OK);
    EXPECT_TRUE(frame);
    // Having no frame is not an error: the call still returns S_OK, and only the empty pointer
    // tells.
    ASSERT_EQ(parser->GetFrame(0, frame.put()), S_OK);
    EXPECT_FALSE(frame) << "the P-picture's end is not known yet";
    ASSERT_EQ(parser->EndOfStream(), S_OK);
    ASSERT_EQ(parser->GetFrame(0, frame.put()), S_OK);
    ASSERT_TRUE(frame);
    ComPtr<ICompressedVideoFrame> compressed;
    ASSERT_EQ(frame.As(IID_ICompressedVideoFrame, &compressed), S_OK);
    LONG type = 0;
    compressed->GetPictureType(&type);
    EXPECT_EQ(type, 2);
    ASSERT_EQ(parser->GetFrame(0, frame.put()), S_OK);
    EXPECT_FALSE(frame);
}

TEST(StreamParserCuts, PictureHeaderCutShortAtTheEndIsNotCounted) {
    Builder b;
    b.Sequence(3);
    b.Group(true);
    b.Picture(1, 0);
    b.Slice();
    // The type sits in byte 5 and the stream stops after byte 4. The five bytes therefore stay
    // with the intra picture, whose frame covers the whole stream.
    b.Add({0, 0, 1, 0, 0});  // a picture start code without its coding type
    auto frames = Parse(b.s, 2);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes.size(), b.s.size());
}

TEST(StreamParserDurations, FirstValidFrameRateCodeRules) {
    // The first valid code fixes the rate for good. It already applies to the picture that follows
    // its header, so the third frame has the new duration, while code 6 (50 fps, 20 ms) must leave
    // the fourth unchanged.
    Builder b;
    b.Picture(1, 0);  // before any sequence header: 25 fps
    b.Slice();
    b.Sequence(0);  // invalid: still 25 fps, read again next time
    b.Picture(2, 1);
    b.Slice();
    b.Sequence(4);  // 29.97 from here on
    b.Picture(2, 2);
    b.Slice();
    b.Sequence(6);  // ignored
    b.Picture(2, 3);
    b.Slice();
    auto frames = Parse(b.s, 1);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].duration, 40.0);
    EXPECT_EQ(frames[1].duration, 40.0);
    EXPECT_EQ(frames[2].duration, 1000.0 / (30000.0 / 1001.0));
    EXPECT_EQ(frames[3].duration, 1000.0 / (30000.0 / 1001.0));
}

TEST(StreamParserDurations, TimeStampsRunFromRestart) {
    Builder b;
    b.Sequence(6);
    b.Group(true);
    for (unsigned i = 0; i < 4; ++i) {
        b.Picture(i == 0 ? 1 : 2, i);
        b.Slice();
    }
    auto frames = Parse(b.s);
    ASSERT_EQ(frames.size(), 4u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ComPtr<IMediaData> media;
        ASSERT_EQ(frames[i].object.As(IID_IMediaData, &media), S_OK);
        // Starts at a value no frame should have, so a stamp that was never written fails even for
        // the first frame, which expects 0.
        double stamp = -1;
        media->GetTimeStamp(&stamp);
        // Each stamp is the sum of the durations before it: 0, 20, 40 and 60 ms at 50 fps.
        EXPECT_EQ(stamp, 20.0 * static_cast<double>(i));
    }
}

TEST(StreamParserRestart, DropsHeldBytesButKeepsTheRate) {
    Builder first;
    first.Sequence(6);  // 50 fps
    first.Group(true);
    first.Picture(1, 0);
    first.Slice();
    first.Picture(2, 1);
    first.Add({0x12, 0x34});  // half a picture
    Builder second;
    second.Group(true);
    second.Picture(1, 0);
    second.Slice();
    second.Picture(2, 1);
    second.Slice();

    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    ComPtr<IMediaData> buffer = MakeBuffer(first.s.data(), first.s.size());
    // The parser now has one finished frame, the intra picture, and the beginning of the
    // P-picture. Restart must discard both.
    parser->PutBuffer(buffer.get(), nullptr);
    ASSERT_EQ(parser->Restart(), S_OK);
    ComPtr<IUnknown> frame;
    parser->GetFrame(0, frame.put());
    EXPECT_FALSE(frame) << "a frame cut before Restart came out after it";
    auto frames = ParseAll(parser.get(), second.s, FixedSplit(10240));
    ASSERT_EQ(frames.size(), 2u);
    // The last 17 bytes are the P-picture and its slice, so the first frame is the leading 25 of
    // 42 bytes and contains nothing from the first stream.
    EXPECT_EQ(frames[0].bytes, second.Range(0, second.s.size() - 17));
    // The second stream has no sequence header, so 20 ms can only come from the rate kept over
    // Restart; a forgotten rate would give the default 40.
    EXPECT_EQ(frames[0].duration, 20.0);
    EXPECT_EQ(frames[1].duration, 20.0);
}

TEST(StreamParserSettings, AcceptsTheReadersValues) {
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    EXPECT_EQ(parser->SetOutputMode(2), S_OK);
    EXPECT_EQ(parser->SetStreamSelection(-1), S_OK);
    EXPECT_EQ(parser->SetOutputMode(7), E_INVALIDARG);
    ComPtr<IParserParameters> params;
    ASSERT_EQ(parser.As(IID_IParserParameters, &params), S_OK);
    VARIANT v{};
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_FALSE;
    std::u16string name = u"CopyDataOnSend";
    EXPECT_EQ(params->SetParameter(name.data(), v), S_OK);
    std::u16string other = u"Other";
    // The value is valid here and only the name is wrong; below, the name is right and the type
    // wrong. This keeps the two error codes apart.
    EXPECT_EQ(params->SetParameter(other.data(), v), E_INVALIDARG);
    v.vt = VT_I4;
    EXPECT_EQ(params->SetParameter(name.data(), v), DISP_E_TYPEMISMATCH);
}

TEST(StreamParserInput, RejectsMissingOrBrokenBuffers) {
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    // Starts nonzero so that the check below proves the count is written even when the call fails.
    LONG consumed = 5;
    EXPECT_EQ(parser->PutBuffer(nullptr, &consumed), E_POINTER);
    EXPECT_EQ(consumed, 0);
    // A buffer without bytes is accepted as a call with nothing to do, unlike a missing buffer.
    ComPtr<IMediaData> empty = MakeBuffer(nullptr, 0);
    EXPECT_EQ(parser->PutBuffer(empty.get(), &consumed), S_OK);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(parser->GetFrame(0, nullptr), E_POINTER);
    EXPECT_EQ(parser->GetFormat(0, nullptr), E_POINTER);
}

}  // namespace
