/*
 * Drives CFileReader over small files of known bytes and checks the results of Open, Seek and Read
 * together with the position and size they leave behind. A test writes its file, opens it by a
 * widened path, then reads pieces into media buffers whose valid length tells how much was got.
 * Open, Seek and Read give 0 on success, and the refusals tested here give 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "delivery/FileReader.h"
#include "tests/delivery/FakeComponents.h"
#include "tests/support/TestStreams.h"

namespace {

using QETDelivery::CFileReader;

// Widens char by char without decoding, so it is right for ASCII paths only.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The byte at offset i is (i * 7 + 3) mod 256. As 7 is odd, the pattern repeats only after 256
// bytes, so a read that is off by a few bytes shows.
std::string MakeFile(std::size_t size) {
    std::string path = qet_test::TempDir() + "/data.bin";
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    qet_test::WriteFileBytes(path, bytes);
    return path;
}

LONG ValidLength(IMediaData* buffer) {
    // Starts at -1 so that a call that sets nothing can't pass for an empty buffer.
    LONG n = -1;
    buffer->GetValidLength(&n);
    return n;
}

class FileReaderTest : public ::testing::Test {
protected:
    fakes::FakeComponents components;
};

TEST_F(FileReaderTest, ShortLastPieceThenEmptyPieces) {
    std::string path = MakeFile(10240 + 100);
    CFileReader reader;
    ASSERT_EQ(reader.Open(U16(path)), 0);
    EXPECT_EQ(reader.GetSize(), 10340u);

    ComPtr<IMediaData> first, second, third;
    ASSERT_EQ(reader.Read(first.put(), 10240), 0);
    EXPECT_EQ(ValidLength(first.get()), 10240);
    ASSERT_EQ(reader.Read(second.put(), 10240), 0);
    EXPECT_EQ(ValidLength(second.get()), 100);
    EXPECT_EQ(reader.Position(), reader.GetSize());
    // Reading at the end still succeeds: the caller learns of the end from a valid length of 0,
    // not from the return code.
    ASSERT_EQ(reader.Read(third.put(), 10240), 0);
    ASSERT_TRUE(third);
    EXPECT_EQ(ValidLength(third.get()), 0);

    // The bytes are those of the file at the reader's positions.
    BYTE* bytes = nullptr;
    second->GetBuffer(&bytes);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(bytes[i], static_cast<BYTE>((10240 + i) * 7 + 3)) << i;
}

TEST_F(FileReaderTest, SeekInsideOnlyAndReadsFromThere) {
    std::string path = MakeFile(5000);
    CFileReader reader;
    ASSERT_EQ(reader.Open(U16(path)), 0);
    ComPtr<IMediaData> buffer;
    ASSERT_EQ(reader.Read(buffer.put(), 1000), 0);
    EXPECT_EQ(reader.Position(), 1000u);

    EXPECT_EQ(reader.Seek(5000), 1);  // exactly the size: outside
    EXPECT_EQ(reader.Position(), 1000u);
    EXPECT_EQ(reader.Seek(~0ull), 1);
    EXPECT_EQ(reader.Position(), 1000u);
    // One byte is left, so the 10 asked for give 1. Its value is 180, while offset 1000, where the
    // reader stood before, holds 91.
    EXPECT_EQ(reader.Seek(4999), 0);
    ASSERT_EQ(reader.Read(buffer.put(), 10), 0);
    EXPECT_EQ(ValidLength(buffer.get()), 1);
    BYTE* bytes = nullptr;
    buffer->GetBuffer(&bytes);
    EXPECT_EQ(bytes[0], static_cast<BYTE>(4999 * 7 + 3));
}

TEST_F(FileReaderTest, MissingFileAndClosedReader) {
    CFileReader reader;
    EXPECT_EQ(reader.Open(U16(qet_test::TempDir() + "/missing.m2v")), 1);
    EXPECT_EQ(reader.GetSize(), 0u);
    // With a size of 0, even offset 0 is outside.
    EXPECT_EQ(reader.Seek(0), 1);
    ComPtr<IMediaData> buffer;
    ASSERT_EQ(reader.Read(buffer.put(), 10240), 0);
    ASSERT_TRUE(buffer);  // a closed reader still gives a buffer, empty
    EXPECT_EQ(ValidLength(buffer.get()), 0);
    EXPECT_EQ(reader.Read(nullptr, 10), 1);
}

TEST_F(FileReaderTest, DirectoryIsNotOpened) {
    CFileReader reader;
    EXPECT_EQ(reader.Open(U16(qet_test::TempDir())), 1);
    EXPECT_EQ(reader.GetSize(), 0u);
}

TEST_F(FileReaderTest, OpenOnOpenReaderSwitchesFiles) {
    std::string a = MakeFile(3000);
    std::string b = MakeFile(70);
    CFileReader reader;
    ASSERT_EQ(reader.Open(U16(a)), 0);
    ComPtr<IMediaData> buffer;
    reader.Read(buffer.put(), 500);
    ASSERT_EQ(reader.Open(U16(b)), 0);
    EXPECT_EQ(reader.GetSize(), 70u);
    EXPECT_EQ(reader.Position(), 0u);
    reader.Read(buffer.put(), 10240);
    EXPECT_EQ(ValidLength(buffer.get()), 70);
    // A failed open leaves the reader closed.
    EXPECT_EQ(reader.Open(U16(a + ".none")), 1);
    EXPECT_EQ(reader.GetSize(), 0u);
    EXPECT_EQ(reader.Seek(0), 1);
}

TEST_F(FileReaderTest, BufferCreationFailureIsReturned) {
    std::string path = MakeFile(100);
    CFileReader reader;
    ASSERT_EQ(reader.Open(U16(path)), 0);
    QETMedia::SetComponentFactory(CLSID_MediaBuffer, {});
    // A non-null marker, so that null afterwards proves that the failed Read cleared the caller's
    // pointer.
    IMediaData* buffer = reinterpret_cast<IMediaData*>(0x1);
    EXPECT_EQ(reader.Read(&buffer, 10), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(reader.Position(), 0u);
}

TEST_F(FileReaderTest, ReleaseDeletesAtZero) {
    // On the heap because the last Release deletes the object. The count starts at 1, so it goes
    // 2, 1, 0.
    auto* reader = new CFileReader();
    EXPECT_EQ(reader->AddRef(), 2);
    EXPECT_EQ(reader->Release(), 1);
    EXPECT_EQ(reader->Release(), 0);  // deleted; a leak checker would notice otherwise
}

}  // namespace
