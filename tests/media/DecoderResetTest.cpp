// Repositioning: after Restart + Reset the decoder starts at an entry's
// intra picture and never lets out a picture predicted from before it.
#include <gtest/gtest.h>

#include <algorithm>

#include "media/StreamParser.h"
#include "media/VideoDecoder.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace media_test;
using QETMedia::MakeComObject;
using QETMedia::StreamParser;
using QETMedia::VideoDecoder;

struct Entry {
    std::size_t offset;          // of its sequence header
    std::size_t groupOffset;     // of its group header
    std::size_t picturesBefore;  // counted pictures before its intra picture
    unsigned temporalReference;
};

// Sequence header, group header, intra picture, as the index finds them.
std::vector<Entry> FindEntries(const Bytes& s) {
    std::vector<Entry> entries;
    bool seq = false, gop = false;
    std::size_t seqAt = 0, gopAt = 0, pictures = 0;
    for (std::size_t i = 0; i + 5 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        std::uint8_t code = s[i + 3];
        if (code == 0xB3) {
            seq = true;
            gop = false;
            seqAt = i;
        } else if (code == 0xB8) {
            gop = seq;
            gopAt = i;
        } else if (code == 0x00) {
            unsigned type = (s[i + 5] >> 3) & 7;
            if (type < 1 || type > 4) continue;
            if (seq && gop && type == 1)
                entries.push_back({seqAt, gopAt, pictures, static_cast<unsigned>((s[i + 4] << 2) | (s[i + 5] >> 6))});
            seq = gop = false;
            ++pictures;
        }
    }
    return entries;
}

// Drives one parser and decoder the way the reader does.
class Chain {
public:
    Chain() : parser_(MakeComObject<StreamParser>()), decoder_(MakeComObject<VideoDecoder>()) {}

    // Feeds stream bytes [from, to) in 10240-byte pieces; frames go to the decoder.
    void Feed(const Bytes& s, std::size_t from, std::size_t to, bool end) {
        for (std::size_t pos = from; pos < to;) {
            std::size_t n = std::min<std::size_t>(10240, to - pos);
            ComPtr<IMediaData> buffer = MakeBuffer(s.data() + pos, n);
            parser_->PutBuffer(buffer.get(), nullptr);
            pos += n;
            Pump();
        }
        if (end) {
            parser_->EndOfStream();
            Pump();
            decoder_->Drain();
            CollectPictures(decoder_.get(), &pictures);
        }
    }
    void Reposition() {
        parser_->Restart();
        parser_->SetOutputMode(2);
        parser_->SetStreamSelection(-1);
        decoder_->Reset();
        pictures.clear();
        markNext_ = true;
    }
    // Frames fed so far (to stop part-way through a stream).
    std::size_t framesFed = 0;
    std::size_t stopAfterFrames = static_cast<std::size_t>(-1);
    std::vector<DecodedPicture> pictures;

private:
    void Pump() {
        for (;;) {
            if (!started_) {
                ComPtr<IUnknown> format;
                parser_->GetFormat(0, format.put());
                if (!format) return;
                decoder_->SetInputFormat(format.get());
                decoder_->Start();
                started_ = true;
            }
            if (framesFed >= stopAfterFrames) return;
            ComPtr<IUnknown> frame;
            parser_->GetFrame(0, frame.put());
            if (!frame) return;
            if (markNext_) {
                ComPtr<IMediaData> media;
                frame.As(IID_IMediaData, &media);
                media->SetSeekMarker(-1);
                markNext_ = false;
            }
            decoder_->PutFrame(0, frame.get());
            ++framesFed;
            CollectPictures(decoder_.get(), &pictures);
        }
    }
    ComPtr<StreamParser> parser_;
    ComPtr<VideoDecoder> decoder_;
    bool started_ = false;
    bool markNext_ = false;
};

std::vector<std::string> Md5s(const std::vector<DecodedPicture>& pictures) {
    std::vector<std::string> md5s;
    for (const DecodedPicture& p : pictures) md5s.push_back(p.md5);
    return md5s;
}

class ResetToEntry : public ::testing::TestWithParam<std::string> {};

TEST_P(ResetToEntry, FirstPictureIsTheEntrysIntraPicture) {
    std::string path = qet_test::TestStream(GetParam());
    Bytes s = qet_test::ReadFileBytes(path);
    std::vector<std::string> sequential = qet_test::FrameMd5s(path);
    std::vector<Entry> entries = FindEntries(s);
    ASSERT_GE(entries.size(), 4u);
    const std::size_t firstDisplay = entries[0].picturesBefore + entries[0].temporalReference;
    for (std::size_t k : {std::size_t{2}, entries.size() - 1, std::size_t{1}}) {
        SCOPED_TRACE("entry " + std::to_string(k));
        ASSERT_GT(entries[k].temporalReference, 0u) << "expected an open group with leading B-pictures";
        Chain chain;
        // Stop mid-group so that the decoder holds references from elsewhere.
        chain.stopAfterFrames = 17;
        chain.Feed(s, 0, s.size() / 2, false);
        chain.Reposition();
        chain.stopAfterFrames = static_cast<std::size_t>(-1);
        chain.Feed(s, entries[k].offset, s.size(), true);
        std::size_t index = entries[k].picturesBefore + entries[k].temporalReference - firstDisplay;
        ASSERT_LT(index, sequential.size());
        std::vector<std::string> expected(sequential.begin() + static_cast<std::ptrdiff_t>(index), sequential.end());
        ASSERT_FALSE(chain.pictures.empty());
        EXPECT_EQ(chain.pictures.front().type, QET_PICTURE_I);
        EXPECT_EQ(chain.pictures.front().marker, -1);
        EXPECT_EQ(Md5s(chain.pictures), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(OpenGroups, ResetToEntry,
                         ::testing::Values("mpeg2_pal_open", "mpeg2_interlaced", "mpeg2_ntsc", "mpeg1_cif"));

// The group flags rewritten at an entry of an open-GOP stream.  closed_gop
// alone decides, as in libavcodec: a closed group's leading B-pictures are
// decoded after a reset (whatever broken_link says), an open group's are
// dropped.  ffmpeg decoding the stream cut at the entry is the reference.
TEST(ResetToEntry, ClosedGopDecidesWhetherLeadingBPicturesAreDecoded) {
    const std::string path = qet_test::TestStream("mpeg2_pal_open");
    const Bytes original = qet_test::ReadFileBytes(path);
    const std::vector<std::string> sequential = qet_test::FrameMd5s(path);
    const std::vector<Entry> entries = FindEntries(original);
    const Entry& e = entries.at(3);
    ASSERT_GT(e.temporalReference, 0u) << "expected leading B-pictures";
    const std::size_t firstDisplay = entries[0].picturesBefore + entries[0].temporalReference;
    const std::size_t index = e.picturesBefore + e.temporalReference - firstDisplay;
    ASSERT_LT(index, sequential.size());
    const std::string dir = qet_test::TempDir();
    struct Case {
        bool closed, brokenLink;
    };
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string("closed_gop ") + (c.closed ? "1" : "0") + ", broken_link " +
                     (c.brokenLink ? "1" : "0"));
        Bytes s = original;
        // closed_gop and broken_link are bits 6 and 5 of the group header's byte 7.
        s[e.groupOffset + 7] =
            std::uint8_t((s[e.groupOffset + 7] & ~0x60) | (c.closed ? 0x40 : 0) | (c.brokenLink ? 0x20 : 0));
        const std::string cut = dir + "/cut.m2v";
        qet_test::WriteFileBytes(cut, Bytes(s.begin() + std::ptrdiff_t(e.offset), s.end()));
        const std::vector<std::string> reference = qet_test::FrameMd5s(cut);

        Chain chain;
        chain.Feed(s, 0, e.offset, false);
        chain.Reposition();
        chain.Feed(s, e.offset, s.size(), true);
        EXPECT_EQ(Md5s(chain.pictures), reference);
        const std::size_t leading = c.closed ? e.temporalReference : 0;
        ASSERT_EQ(chain.pictures.size(), sequential.size() - index + leading);
        for (std::size_t k = 0; k < leading; ++k) EXPECT_EQ(chain.pictures[k].type, QET_PICTURE_B) << k;
        EXPECT_EQ(chain.pictures[leading].type, QET_PICTURE_I);
        // From the intra picture on, the pictures of sequential reading.
        const std::vector<std::string> tail = Md5s(chain.pictures);
        EXPECT_TRUE(
            std::equal(tail.begin() + std::ptrdiff_t(leading), tail.end(), sequential.begin() + std::ptrdiff_t(index)));
    }
}

// Reset between the two fields of a picture, then the stream from its start.
TEST(ResetFieldPictures, BetweenTheFieldsOfAPicture) {
    for (const char* name : {"conf-tcela-8-fp-dp.m2v", "conf-sony-ct1.m2v"}) {
        SCOPED_TRACE(name);
        std::string path = qet_test::CorpusStream(name);
        QET_SKIP_WITHOUT_CORPUS(path);
        Bytes s = qet_test::ReadFileBytes(path);
        std::vector<std::string> expected = qet_test::FrameMd5s(path);
        for (std::size_t stop : {std::size_t{1}, std::size_t{3}}) {
            Chain chain;
            chain.stopAfterFrames = stop;
            chain.Feed(s, 0, s.size(), false);
            chain.Reposition();
            chain.stopAfterFrames = static_cast<std::size_t>(-1);
            chain.Feed(s, 0, s.size(), true);
            EXPECT_EQ(Md5s(chain.pictures), expected) << "stopped after " << stop;
        }
    }
}

TEST(ResetAfterDrain, DecodesTheStreamAgain) {
    std::string path = qet_test::TestStream("mpeg2_no_b");
    Bytes s = qet_test::ReadFileBytes(path);
    std::vector<std::string> expected = qet_test::FrameMd5s(path);
    Chain chain;
    chain.Feed(s, 0, s.size(), true);
    EXPECT_EQ(Md5s(chain.pictures), expected);
    chain.Reposition();
    chain.Feed(s, 0, s.size(), true);
    EXPECT_EQ(Md5s(chain.pictures), expected);
}

// A field pair makes one picture lasting both fields: times stay on the
// index's timeline (one frame duration per counted picture).
TEST(FieldPictureDurations, SumOfTheFields) {
    for (const char* name : {"conf-tcela-8-fp-dp.m2v", "conf-sony-ct1.m2v"}) {
        SCOPED_TRACE(name);
        std::string path = qet_test::CorpusStream(name);
        QET_SKIP_WITHOUT_CORPUS(path);
        Bytes s = qet_test::ReadFileBytes(path);
        auto pictures = DecodeAll(s, FixedSplit(10240));
        double total = 0.0;
        for (const DecodedPicture& p : pictures) total += p.duration;
        const double frame = 1000.0 / 30.0;  // frame_rate_code 5
        EXPECT_NEAR(total, CountPictureHeaders(s) * frame, 1e-6);
        EXPECT_LT(pictures.size(), CountPictureHeaders(s));
        for (const DecodedPicture& p : pictures) {
            bool one = std::abs(p.duration - frame) < 1e-9, two = std::abs(p.duration - 2 * frame) < 1e-9;
            EXPECT_TRUE(one || two) << p.duration;
        }
    }
}

}  // namespace
