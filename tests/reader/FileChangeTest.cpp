// A reader whose file is rewritten in place under it says so at its next
// read or move, and delivers nothing more of another file's pictures; an
// opening after the rewrite gets the new file, while the holder keeps its
// index.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/reader/DeliveryTestSupport.h"
#include "tests/reader/OpenFileTestSupport.h"

namespace {

using open_test::Open;

constexpr HRESULT kFileAccess = MakeHResult(0x80040303u);

class FileChange : public open_test::OpenFileTest {
protected:
    std::string CopyOf(const std::string& recipe) {
        const std::string path = dir_ + "/clip.m2v";
        std::filesystem::copy_file(qet_test::TestStream(recipe), path);
        return path;
    }
    void SetUp() override {
        open_test::OpenFileTest::SetUp();
        dir_ = qet_test::TempDir();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        open_test::OpenFileTest::TearDown();
    }
    std::string dir_;
};

TEST_F(FileChange, EveryMemberThatReadsOrMovesSaysTheFileChangedAndDeliversNothing) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const auto other = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_no_b"));
    using Member = std::function<HRESULT(Im2vFile3*, IQETm2vPictureAccess*)>;
    const std::pair<const char*, Member> members[] = {
        {"ReadVideo",
         [](Im2vFile3* r, IQETm2vPictureAccess*) {
             ComPtr<IUnknown> video;
             const HRESULT hr = r->ReadVideo(video.put());
             EXPECT_EQ(video.get(), nullptr) << "a picture after the change";
             return hr;
         }},
        {"Seek", [](Im2vFile3* r, IQETm2vPictureAccess*) { return r->Seek(2000.0); }},
        {"SkipVideo", [](Im2vFile3* r, IQETm2vPictureAccess*) { return r->SkipVideo(200.0); }},
        {"SeekPicture", [](Im2vFile3*, IQETm2vPictureAccess* a) { return a->SeekPicture(30); }},
        {"SeekPictureAt", [](Im2vFile3*, IQETm2vPictureAccess* a) { return a->SeekPictureAt(1500.0); }},
        {"GetNextPicture",
         [](Im2vFile3*, IQETm2vPictureAccess* a) {
             LONGLONG number = 0;
             DOUBLE start = 0;
             return a->GetNextPicture(&number, &start);
         }},
    };
    for (const auto& [name, member] : members) {
        SCOPED_TRACE(name);
        qet_test::RewriteInPlace(path, qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_pal_open")));
        auto reader = reader_test::NewReader();
        ASSERT_EQ(Open(reader, path), S_OK);
        ComPtr<IQETm2vPictureAccess> access;
        ASSERT_EQ(reader.As(IID_IQETm2vPictureAccess, &access), S_OK);
        ComPtr<IUnknown> first;
        ASSERT_EQ(reader->ReadVideo(first.put()), S_OK);
        ASSERT_NE(first.get(), nullptr);

        qet_test::RewriteInPlace(path, other);
        reader_test::ClearError();
        EXPECT_EQ(member(reader.get(), access.get()), kFileAccess);
        EXPECT_EQ(reader_test::TakeError().description, u"The file changed since it was opened.");
        // And so on: nothing more is read from it.
        ComPtr<IUnknown> video;
        EXPECT_EQ(reader->ReadVideo(video.put()), kFileAccess);
        EXPECT_EQ(video.get(), nullptr);
        reader_test::ClearError();
    }
}

TEST_F(FileChange, ASequentialReaderNoticesWithinItsNextReadsButReadsOnAFileThatOnlyGrew) {
    const std::string path = CopyOf("mpeg2_pal_open");
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    const std::size_t pictures = delivery_test::ReadToEnd(reader).size();
    ASSERT_GT(pictures, 100u);

    // Bytes added at the end leave the file what it was: all is read.
    auto grown = qet_test::ReadFileBytes(path);
    grown.insert(grown.end(), 16, 0);
    qet_test::RewriteInPlace(path, grown);
    ASSERT_EQ(reader->Seek(0.0), S_OK);
    EXPECT_EQ(delivery_test::ReadToEnd(reader).size(), pictures);

    // Another stream written over it: within a few pictures, no more.
    ASSERT_EQ(reader->Seek(0.0), S_OK);
    ComPtr<IUnknown> video;
    ASSERT_EQ(reader->ReadVideo(video.put()), S_OK);
    qet_test::RewriteInPlace(path, qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_ntsc")));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    HRESULT hr = S_OK;
    std::size_t read = 0;
    for (; read < pictures && hr == S_OK; ++read) {
        ComPtr<IUnknown> next;
        hr = reader->ReadVideo(next.put());
    }
    EXPECT_EQ(hr, kFileAccess);
    EXPECT_LE(read, 3u) << "pictures delivered after the change";

    // A new opening is of the file as it is now.
    auto fresh = reader_test::NewReader();
    ASSERT_EQ(Open(fresh, path), S_OK);
    EXPECT_EQ(open_test::IndexSourceOf(fresh), QET_INDEX_SCANNED);
    EXPECT_EQ(delivery_test::ReadToEnd(fresh).size(), qet_test::FrameMd5s(qet_test::TestStream("mpeg2_ntsc")).size());
}

}  // namespace
