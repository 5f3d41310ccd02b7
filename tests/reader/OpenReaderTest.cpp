// The core members on a reader that has a file open.
#include <gtest/gtest.h>

#include "tests/reader/ReaderTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace reader_test;

// Gives each test a new reader with the same stream already open. The assertion in SetUp is fatal,
// so a test body does not run when the opening fails.
class OpenReader : public ::testing::Test {
protected:
    ComPtr<Im2vFile3> reader = NewReader();

    void SetUp() override {
        std::string path = qet_test::TestStream("mpeg2_pal_open");
        // Widens byte by byte, which is right only for ASCII paths. The string is freed before the
        // result is asserted, so a failed opening does not leak it.
        BSTR name = SysAllocString(std::u16string(path.begin(), path.end()).c_str());
        HRESULT hr = reader->OpenFile(name);
        SysFreeString(name);
        ASSERT_EQ(hr, S_OK);
    }
};

TEST_F(OpenReader, CloseFileZeroesTheTimeAndKeepsTheDuration) {
    LONG status = 0;
    DOUBLE duration = 0;
    reader->get_Status(&status);
    reader->get_videoDuration(&duration);
    ASSERT_EQ(status, 1);
    ASSERT_GT(duration, 0.0);
    IUnknown* frame = nullptr;
    ASSERT_EQ(reader->ReadVideo(&frame), S_OK);
    if (frame) frame->Release();
    // A mode set by the host belongs to the reader and not to the file, so it has to survive the
    // close.
    ASSERT_EQ(reader->put_SeekMode(2), S_OK);

    EXPECT_EQ(reader->CloseFile(), S_OK);
    DOUBLE current = -1, after = 0;
    LONG mode = 0;
    reader->get_Status(&status);
    reader->get_videoCurrentTime(&current);
    reader->get_videoDuration(&after);
    reader->get_SeekMode(&mode);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(current, 0.0);
    EXPECT_EQ(after, duration);
    EXPECT_EQ(mode, 2);
    // A non-null marker that is never dereferenced: the null seen below must have been written by
    // the call.
    IUnknown* format = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(reader->get_videoFormat(&format), S_OK);
    EXPECT_EQ(format, nullptr);  // the format object went with the file
}

TEST_F(OpenReader, VideoTrackNumberZeroIsAcceptedOnlyWhileOpen) {
    EXPECT_EQ(reader->put_videoTrackNumber(0), S_OK);
    // S_FALSE is a success code, so a SUCCEEDED test would not notice the refusal; the exact value
    // is compared.
    EXPECT_EQ(reader->put_videoTrackNumber(1), S_FALSE);
    reader->CloseFile();
    EXPECT_EQ(reader->put_videoTrackNumber(0), S_FALSE);
}

TEST_F(OpenReader, NullAudioAndDataOnAnOpenReader) {
    CountedUnknown sentinel;
    IUnknown* p = &sentinel;
    EXPECT_EQ(reader->ReadAudio(40.0, &p), S_OK);
    EXPECT_EQ(p, nullptr);
    // Set again, because the first call has already nulled the pointer and would hide a second
    // call that writes nothing.
    p = &sentinel;
    EXPECT_EQ(reader->ReadAudioSamples(100, &p), S_OK);
    EXPECT_EQ(p, nullptr);
}

TEST_F(OpenReader, RecognitionDoesNotDisturbTheOpenFile) {
    DOUBLE durationBefore = 0;
    reader->get_videoDuration(&durationBefore);
    std::string dir = qet_test::TempDir();
    // One real stream and one path that does not exist, so recognition both succeeds and fails
    // beside the open file. Its results are ignored; only the state of the reader afterwards
    // counts.
    for (const std::string& other : {qet_test::TestStream("mpeg1_cif"), dir + "/missing"}) {
        BSTR name = SysAllocString(std::u16string(other.begin(), other.end()).c_str());
        VARIANT_BOOL result = 0;
        reader->Is_m2vFile(name, &result);
        SysFreeString(name);
    }
    LONG status = 0;
    DOUBLE duration = 0, current = -1;
    reader->get_Status(&status);
    reader->get_videoDuration(&duration);
    reader->get_videoCurrentTime(&current);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(duration, durationBefore);
    EXPECT_EQ(current, 0.0);
    IUnknown* frame = nullptr;
    EXPECT_EQ(reader->ReadVideo(&frame), S_OK);
    EXPECT_NE(frame, nullptr);  // still delivering from the open file
    if (frame) frame->Release();
}

}  // namespace
