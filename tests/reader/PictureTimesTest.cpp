// IQETm2vPictureTimes beside delivery: the reader's own reading does not
// move, an index without picture numbers is timed from its start, and
// arguments outside what the member takes are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reader/AdditionalParamsTestSupport.h"
#include "tests/reader/DeliveryTestSupport.h"
#include "tests/support/StreamEdits.h"

namespace {

using delivery_test::Delivered;
using params_test::GetDocument;
using params_test::SetDocument;

// Compares the start times handed out in bulk with those delivery gives, exactly and picture for
// picture. The first three tests collect starts through AllStarts and set them against a
// sequential reading or an earlier collection; the last one probes arguments and the closed state.
// Tests needing other input edit a settings document or write an altered stream to the temp
// directory. A document is set before the open, because the open is what takes it up.
ComPtr<IQETm2vPictureTimes> TimesOf(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vPictureTimes> times;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vPictureTimes, times.put_void()), S_OK);
    return times;
}

// Every picture's stamp, timed from the start.
std::vector<double> AllStarts(const ComPtr<Im2vFile3>& reader, std::size_t room) {
    // room is an upper limit, not an expected count: filled reports how many values were written.
    // Callers ask for more than they expect, so a surplus picture shows up in the size of the
    // result.
    std::vector<double> starts(room), durations(room);
    LONG filled = -1;
    EXPECT_EQ(TimesOf(reader)->GetPictureTimes(0, static_cast<LONG>(room), starts.data(), durations.data(), &filled),
              S_OK);
    // Without the clamp, a filled still at -1 after a failed call would turn into an enormous size
    // in the cast.
    starts.resize(static_cast<std::size_t>(std::max<LONG>(filled, 0)));
    return starts;
}

class PictureTimes : public open_test::OpenFileTest {
protected:
    std::string path_ = qet_test::TestStream("mpeg2_pal_open");
};

TEST_F(PictureTimes, TimingLeavesTheReadersReadingWhereItWas) {
    auto reference = reader_test::NewReader();
    ASSERT_EQ(open_test::Open(reference, path_), S_OK);
    const std::vector<Delivered> all = delivery_test::ReadToEnd(reference);
    // Picture 12 is the seek target below, so the stream must reach well beyond it.
    ASSERT_GT(all.size(), 20u);

    auto reader = reader_test::NewReader();
    ASSERT_EQ(open_test::Open(reader, path_), S_OK);
    const std::vector<Delivered> head = delivery_test::ReadToEnd(reader, 5);
    ASSERT_EQ(reader->Seek(all[12].time), S_OK);
    // The timing call falls between the seek and the next read, where a moved position would show.
    // One place more than needed reveals an extra picture.
    const std::vector<double> starts = AllStarts(reader, all.size() + 1);
    ASSERT_EQ(starts.size(), all.size());
    // Reading goes on from the seek, picture for picture as before.
    const std::vector<Delivered> rest = delivery_test::ReadToEnd(reader);
    // Pictures 0 to 11 lie before the seek target, so exactly twelve are missing if the position
    // was kept.
    ASSERT_EQ(rest.size(), all.size() - 12);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(rest[i].md5, all[12 + i].md5);
        EXPECT_EQ(rest[i].time, all[12 + i].time);
        EXPECT_EQ(starts[12 + i], all[12 + i].time);
    }
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(head[i].time, starts[i]);
}

TEST_F(PictureTimes, AnIndexWithoutNumbersIsTimedFromItsStart) {
    std::u16string document;
    std::vector<double> want;
    {
        auto reader = reader_test::NewReader();
        ASSERT_EQ(open_test::Open(reader, path_), S_OK);
        document = GetDocument(reader);
        want = AllStarts(reader, 1000);
    }
    // As an older version wrote it: no picture numbers, and no checksum of
    // the tables (which covers the numbers).
    for (std::u16string name : {u"PictureNumbers", u"TableChecksum"}) {
        const std::size_t from = document.find(u"<" + name + u">");
        const std::u16string close = u"</" + name + u">";
        const std::size_t to = document.find(close);
        ASSERT_NE(from, std::u16string::npos);
        document.erase(from, to + close.size() - from);
    }
    auto reader = reader_test::NewReader();
    ASSERT_EQ(SetDocument(reader, document), S_OK);
    ASSERT_EQ(open_test::Open(reader, path_), S_OK);
    // Had the edited document been refused, a scan would have supplied the numbers again and the
    // rest would prove nothing.
    ASSERT_EQ(open_test::IndexSourceOf(reader), QET_INDEX_RESTORED);
    EXPECT_EQ(AllStarts(reader, 1000), want);
    double s = 0, d = 0;
    LONG filled = -1;
    // Picture 0 needs no number, as the call above shows; a start at 3 does.
    EXPECT_EQ(TimesOf(reader)->GetPictureTimes(3, 1, &s, &d, &filled), E_INVALIDARG) << "no numbers to find it by";
    // A refused call still writes filled: it goes from -1 to 0, so a caller never reads a stale
    // count.
    EXPECT_EQ(filled, 0);
}

// No intra picture, so no entry: sequential reading decodes from the first
// byte, and the times come from the first byte too.
TEST_F(PictureTimes, AStreamWithoutEntriesIsTimedFromItsFirstByte) {
    const std::string path = qet_test::TempDir() + "/no_entry.m2v";
    qet_test::WriteFileBytes(path, qet_test::IntraCodedAsPredictive(qet_test::ReadFileBytes(path_)));
    auto reader = reader_test::NewReader();
    ASSERT_EQ(open_test::Open(reader, path), S_OK);
    // Confirms that the edit left no entry to start from; otherwise this would be an ordinary
    // stream.
    ASSERT_TRUE(delivery_test::Entries(reader).empty());
    const std::vector<double> starts = AllStarts(reader, 1000);
    const std::vector<Delivered> frames = delivery_test::ReadToEnd(reader);
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(starts.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(starts[i], frames[i].time) << "picture " << i;
}

TEST_F(PictureTimes, RefusesWhatItCannotAnswer) {
    auto reader = reader_test::NewReader();
    double s = 0, d = 0;
    LONG filled = -1;
    EXPECT_EQ(TimesOf(reader)->GetPictureTimes(0, 1, &s, &d, &filled), E_INVALIDARG) << "no file open";
    ASSERT_EQ(open_test::Open(reader, path_), S_OK);
    auto times = TimesOf(reader);
    EXPECT_EQ(times->GetPictureTimes(-1, 1, &s, &d, &filled), E_INVALIDARG);
    EXPECT_EQ(times->GetPictureTimes(0, -1, &s, &d, &filled), E_INVALIDARG);
    EXPECT_EQ(times->GetPictureTimes(0, 1, nullptr, &d, &filled), E_POINTER);
    EXPECT_EQ(times->GetPictureTimes(0, 1, &s, &d, nullptr), E_POINTER);
    // With a count of zero nothing is written, so null arrays pass here, while the same null start
    // array is refused for a count of one.
    EXPECT_EQ(times->GetPictureTimes(0, 0, nullptr, nullptr, &filled), S_OK);
    EXPECT_EQ(filled, 0);
    LONGLONG count = 0;
    ComPtr<IQETm2vPictureAccess> access;
    ASSERT_EQ(reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void()), S_OK);
    ASSERT_EQ(access->get_PictureCount(&count), S_OK);
    // Numbers run from 0 to count - 1, so count itself is the first one out of range.
    EXPECT_EQ(times->GetPictureTimes(count, 1, &s, &d, &filled), E_INVALIDARG) << "past the last picture";
    EXPECT_EQ(times->GetPictureTimes(count - 1, 4, nullptr, nullptr, &filled), E_POINTER);
    double ss[4], dd[4];
    // Asking for more than remains is no error: from count - 1 one picture is left, so filled is 1
    // of the 4 requested.
    EXPECT_EQ(times->GetPictureTimes(count - 1, 4, ss, dd, &filled), S_OK);
    EXPECT_EQ(filled, 1);
    reader->CloseFile();
    EXPECT_EQ(times->GetPictureTimes(0, 1, &s, &d, &filled), E_INVALIDARG) << "closed";
}

}  // namespace
