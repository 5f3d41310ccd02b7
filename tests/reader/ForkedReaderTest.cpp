// A reader opened before fork() in the child: it delivers there what it would
// have delivered in the parent, from the place where it stood, with the
// decoder's slice threads (which the child does not have) made anew; the
// child holds the shared index in its own right once it has read, and what it
// closes never takes the index from the parent.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/reader/DeliveryTestSupport.h"
#include "tests/reader/OpenFileTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace {

using namespace open_test;

// Where the parent leaves the reader before it forks.
enum class Place { Opened, ReadOn, ExactSeekMidPicture, KeySeek, PictureSeek, Compressed, AtEnd };

struct ForkCase {
    const char* name;
    const char* recipe;
    LONG threads;  // "DecoderThreads"; 0: libavcodec's choice
    Place place;
};

class ForkedReader : public OpenFileTest {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "ThreadSanitizer ends a child forked from a process with threads";
#endif
        OpenFileTest::SetUp();
    }
};

class ForkedReaderPlace : public ForkedReader, public ::testing::WithParamInterface<ForkCase> {};

SHORT SeekMarkerOf(IUnknown* video) {
    SHORT marker = 0;
    ComPtr<IMediaData> data;
    if (SUCCEEDED(video->QueryInterface(IID_IMediaData, data.put_void())) && data) data->GetSeekMarker(&marker);
    return marker;
}

// The next `count` deliveries, one line each: start, duration, seek marker, MD5.
std::string ReadAndDescribe(const ComPtr<Im2vFile3>& reader, int count) {
    std::ostringstream out;
    out.precision(17);
    for (int i = 0; i < count; ++i) {
        const double start = delivery_test::CurrentTime(reader);
        ComPtr<IUnknown> video;
        if (reader->ReadVideo(video.put()) != S_OK) return out.str() + "ReadVideo failed\n";
        if (!video) return out.str() + "end\n";
        out << start << ' ' << delivery_test::Duration(video.get()) << ' ' << SeekMarkerOf(video.get()) << ' '
            << delivery_test::FrameMd5(video.get()) << '\n';
    }
    return out.str();
}

void MoveTo(const ComPtr<Im2vFile3>& reader, Place place) {
    switch (place) {
        case Place::Opened:
            break;
        case Place::ReadOn:
            ReadAndDescribe(reader, 7);
            break;
        case Place::ExactSeekMidPicture:
            ASSERT_EQ(reader->Seek(1010.0), S_OK);  // 10 ms into a 40 ms picture
            break;
        case Place::KeySeek:
            ASSERT_EQ(reader->put_SeekMode(1), S_OK);
            ASSERT_EQ(reader->Seek(1500.0), S_OK);
            break;
        case Place::PictureSeek: {
            ComPtr<IQETm2vPictureAccess> pictures;
            ASSERT_EQ(reader.As(IID_IQETm2vPictureAccess, &pictures), S_OK);
            ASSERT_EQ(pictures->SeekPicture(33), S_OK);
            break;
        }
        case Place::Compressed:
            ASSERT_EQ(reader->put_CompressedVideo(VARIANT_TRUE), S_OK);
            ReadAndDescribe(reader, 5);
            break;
        case Place::AtEnd:
            delivery_test::ReadToEnd(reader);
            break;
    }
}

TEST_P(ForkedReaderPlace, TheChildDeliversWhatTheParentDeliversFromThePlaceItStood) {
    const ForkCase& c = GetParam();
    const std::string path = CopyOf(c.recipe);
    auto reader = reader_test::NewReader();
    ASSERT_EQ(SetInteger(reader, u"DecoderThreads", c.threads), S_OK);
    ASSERT_EQ(Open(reader, path), S_OK);
    MoveTo(reader, c.place);
    ASSERT_FALSE(HasFatalFailure());

    constexpr int kPictures = 30;
    const qet_test::ForkedOutcome child = qet_test::RunForked([&] { return ReadAndDescribe(reader, kPictures); });
    ASSERT_TRUE(child.ended) << "the child hung or was killed";
    ASSERT_EQ(child.exitCode, 0);
    const std::string parent = ReadAndDescribe(reader, kPictures);
    EXPECT_EQ(child.output, parent);
    EXPECT_EQ(parent.find("failed"), std::string::npos);
    if (c.place == Place::AtEnd) {
        EXPECT_EQ(parent, "end\n");
    }
}

const ForkCase kCases[] = {
    {"OpenGopsJustOpened", "mpeg2_pal_open", 4, Place::Opened},
    {"OpenGopsReadOn", "mpeg2_pal_open", 4, Place::ReadOn},
    {"OpenGopsExactSeekMidPicture", "mpeg2_pal_open", 4, Place::ExactSeekMidPicture},
    {"OpenGopsKeySeek", "mpeg2_pal_open", 4, Place::KeySeek},
    {"OpenGopsPictureSeek", "mpeg2_pal_open", 4, Place::PictureSeek},
    {"OpenGopsCompressed", "mpeg2_pal_open", 4, Place::Compressed},
    {"OpenGopsAtEnd", "mpeg2_pal_open", 4, Place::AtEnd},
    {"FieldPicturesReadOn", "mpeg2_interlaced", 0, Place::ReadOn},
    {"Mpeg1ExactSeekMidPicture", "mpeg1_cif", 3, Place::ExactSeekMidPicture},
    {"OneThreadReadOn", "mpeg2_pal_closed", 1, Place::ReadOn},
};

INSTANTIATE_TEST_SUITE_P(Places, ForkedReaderPlace, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ForkCase>& info) { return std::string(info.param.name); });

// The parent lets go of the file's index while the child still reads it: a
// third reader, opened by the child, attaches to the index the child holds.
TEST_F(ForkedReader, TheChildHoldsTheSharedIndexInItsOwnRightOnceItHasRead) {
    const std::string path = CopyOf("mpeg2_pal_open");
    auto reader = reader_test::NewReader();
    ASSERT_EQ(SetInteger(reader, u"DecoderThreads", 4), S_OK);
    ASSERT_EQ(Open(reader, path), S_OK);
    ASSERT_EQ(IndexSourceOf(reader), QET_INDEX_SCANNED);

    qet_test::Baton childRead, parentClosed;
    qet_test::ForkedChild child([&] {
        std::string report = ReadAndDescribe(reader, 3);
        childRead.Pass();
        if (!parentClosed.Await()) return report + "the parent never closed\n";
        auto third = reader_test::NewReader();
        LONG source = -1;
        if (Open(third, path) == S_OK) Inspect(third)->get_IndexSource(&source);
        return report + "third reader's index: " + std::to_string(source) + "\n";
    });
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(childRead.Await());
    const std::string parentPictures = ReadAndDescribe(reader, 3);
    EXPECT_EQ(reader->CloseFile(), S_OK);
    parentClosed.Pass();
    const qet_test::ForkedOutcome outcome = child.Finish();
    ASSERT_TRUE(outcome.ended) << "the child hung or was killed";
    EXPECT_EQ(outcome.output, parentPictures + "third reader's index: " + std::to_string(QET_INDEX_ATTACHED) + "\n");
}

// A child that reads, or only closes, the reader it inherited leaves the
// parent's shared index where it was: the next opener attaches to it.
TEST_F(ForkedReader, WhatTheChildClosesLeavesTheParentsIndexShared) {
    const std::string path = CopyOf("mpeg2_pal_open");
    auto reader = reader_test::NewReader();
    ASSERT_EQ(SetInteger(reader, u"DecoderThreads", 4), S_OK);
    ASSERT_EQ(Open(reader, path), S_OK);
    const qet_test::ForkedOutcome closedUnread =
        qet_test::RunForked([&] { return reader->CloseFile() == S_OK ? std::string("closed") : std::string("no"); });
    ASSERT_TRUE(closedUnread.ended) << "a child closing the reader it inherited hung";
    EXPECT_EQ(closedUnread.output, "closed");
    const qet_test::ForkedOutcome closedRead = qet_test::RunForked([&] {
        std::string report = ReadAndDescribe(reader, 2);
        return report + (reader->CloseFile() == S_OK ? "closed" : "no");
    });
    ASSERT_TRUE(closedRead.ended) << "the child hung or was killed";
    EXPECT_NE(closedRead.output.find("closed"), std::string::npos) << closedRead.output;

    auto next = reader_test::NewReader();
    ASSERT_EQ(Open(next, path), S_OK);
    EXPECT_EQ(IndexSourceOf(next), QET_INDEX_ATTACHED);
    EXPECT_EQ(ReadAndDescribe(next, 5), ReadAndDescribe(reader, 5));
}

}  // namespace
