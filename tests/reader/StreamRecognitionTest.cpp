/*
 * Checks how a reader's Is_m2vFile decides whether a file is an MPEG video stream: both a sequence
 * header code and a group code must lie within the first 327680 bytes, in either order. The tests
 * write small files byte by byte, pass them through one helper that captures the return code, the
 * result and the error object together, and compare all three. A file without the codes is a
 * normal answer of false, while a file that is too short or cannot be opened is an error that
 * leaves the result unwritten. Each test has its own reader and directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "indexer/StreamRecognition.h"
#include "tests/reader/ReaderTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace reader_test;
using Bytes = std::vector<unsigned char>;

// Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a result that still holds 77 shows that the
// call did not write to it.
constexpr VARIANT_BOOL kUnwritten = 77;

// An MPEG start code is the prefix 00 00 01 followed by a code byte: B3 for a sequence header, B8
// for a group of pictures.
const Bytes kSequence = {0x00, 0x00, 0x01, 0xB3};
const Bytes kGroup = {0x00, 0x00, 0x01, 0xB8};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The default 0xFF can be no part of a start code prefix, so filler never adds a code by accident
// or completes one next to it.
Bytes Filler(std::size_t n, unsigned char value = 0xFF) { return Bytes(n, value); }

struct Outcome {
    HRESULT hr;
    VARIANT_BOOL result;
    TakenError error;
};

Outcome Ask(const ComPtr<Im2vFile3>& r, const std::string& path) {
    BSTR name = SysAllocString(std::u16string(path.begin(), path.end()).c_str());
    // An error object left over from an earlier call would be taken for this one's, so it is
    // cleared first and collected straight after the call.
    ClearError();
    Outcome o{};
    o.result = kUnwritten;
    o.hr = r->Is_m2vFile(name, &o.result);
    o.error = TakeError();
    SysFreeString(name);
    return o;
}

class StreamRecognition : public ::testing::Test {
protected:
    ComPtr<Im2vFile3> reader = NewReader();
    std::string dir = qet_test::TempDir();

    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = dir + "/" + name;
        qet_test::WriteFileBytes(path, bytes);
        return path;
    }
};

TEST_F(StreamRecognition, DecidesOnBothStartCodesInTheFirstBytes) {
    const std::size_t kWindow = NM2VIndexer::kRecognitionBytes;
    ASSERT_EQ(kWindow, 327680u);
    // The window cases differ by one byte. With a filler of window - 8, the group code takes up
    // the last four bytes of the window, since 4 + (window - 8) + 4 = window. With window - 7 its
    // final byte falls just outside and the answer turns to false.
    struct Case {
        const char* name;
        Bytes bytes;
        VARIANT_BOOL expected;
    } cases[] = {
        {"exactly 8 bytes", Cat({kSequence, kGroup}), VARIANT_TRUE},
        {"group before sequence", Cat({kGroup, Filler(100), kSequence}), VARIANT_TRUE},
        {"unaligned and repeated", Cat({Filler(3), kSequence, Filler(1), kSequence, Filler(5), kGroup}), VARIANT_TRUE},
        {"sequence only", Cat({kSequence, Filler(1000)}), VARIANT_FALSE},
        {"group only", Cat({Filler(8), kGroup}), VARIANT_FALSE},
        {"group after the window", Cat({kSequence, Filler(kWindow), kGroup}), VARIANT_FALSE},
        {"group ends at the window's end", Cat({kSequence, Filler(kWindow - 8), kGroup, Filler(100)}), VARIANT_TRUE},
        {"group cut by the window's end", Cat({kSequence, Filler(kWindow - 7), kGroup}), VARIANT_FALSE},
        // 00 00 00 01 B3: the start code begins at the second zero.
        {"long zero run", Cat({Bytes{0x00}, kSequence, kGroup}), VARIANT_TRUE},
        // Bytes that only resemble the codes.
        {"near misses", Cat({Bytes{0x00, 0x01, 0x01, 0xB3, 0x00, 0x00, 0x02, 0xB8, 0x00, 0x00, 0x01, 0xB4}}),
         VARIANT_FALSE},
        // A code byte that is itself the start of the next prefix.
        {"chained prefixes", Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x01, 0xB8}, VARIANT_TRUE},
        {"prefix without a code byte at the end", Cat({kSequence, Filler(4), Bytes{0x00, 0x00, 0x01}}), VARIANT_FALSE},
        // Only the two start codes matter: no picture, nothing valid after them.
        {"headers without content", Cat({kGroup, kSequence}), VARIANT_TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = Ask(reader, Write("case.bin", c.bytes));
        EXPECT_EQ(o.hr, S_OK);
        EXPECT_EQ(o.result, c.expected);
        // A false answer is still a success: S_OK and no error object.
        EXPECT_FALSE(o.error.present);
    }
}

TEST_F(StreamRecognition, TooShortFilesFailWithStreamUnavailable) {
    for (std::size_t n : {0u, 1u, 7u}) {
        SCOPED_TRACE(n);
        Bytes bytes = Cat({kSequence, kGroup});
        // The two codes together are 8 bytes, so each of these lengths cuts into them. A file of
        // exactly 8 bytes is already decided, as the test above shows.
        bytes.resize(n);
        Outcome o = Ask(reader, Write("short.bin", bytes));
        EXPECT_EQ(static_cast<std::uint32_t>(o.hr), 0x80040705u);
        EXPECT_EQ(o.result, kUnwritten);
        ASSERT_TRUE(o.error.present);
        EXPECT_EQ(o.error.description, u"The stream is closed or unavailable.");
    }
}

TEST_F(StreamRecognition, UnopenableNamesFailWithFileAccessError) {
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // None of these names leads to a regular file, although the system itself would open the
    // directory and /dev/null.
    for (const std::string& path : {dir + "/missing.m2v", dir, fifo, std::string("/dev/null"), std::string()}) {
        SCOPED_TRACE(path);
        Outcome o = Ask(reader, path);  // a FIFO without a writer must not hang
        EXPECT_EQ(static_cast<std::uint32_t>(o.hr), 0x80040303u);
        EXPECT_EQ(o.result, kUnwritten);
        ASSERT_TRUE(o.error.present);
        EXPECT_EQ(o.error.description, u"File access error.");
        EXPECT_EQ(o.error.guid, IID_Im2vFile3);
    }
}

TEST_F(StreamRecognition, EncodedStreamsPass) {
    for (const char* name : {"mpeg2_pal_open", "mpeg1_cif", "mpeg2enc_pal"}) {
        SCOPED_TRACE(name);
        Outcome o = Ask(reader, qet_test::TestStream(name));
        EXPECT_EQ(o.hr, S_OK);
        EXPECT_EQ(o.result, VARIANT_TRUE);
    }
    std::string corpus = qet_test::CorpusStream("conf-sony-ct1.m2v");
    if (!corpus.empty()) {
        EXPECT_EQ(Ask(reader, corpus).result, VARIANT_TRUE);
    }
}

TEST_F(StreamRecognition, RandomBytesDoNotPass) {
    // The fixed seed gives the same bytes on every run. Even by chance, a given four-byte code
    // would turn up in 327680 random bytes only about once in 13000 tries, and two different codes
    // are needed.
    std::mt19937 gen(20240601);
    Bytes noise(400000);
    for (auto& b : noise) b = static_cast<unsigned char>(gen());
    Outcome o = Ask(reader, Write("noise.bin", noise));
    EXPECT_EQ(o.hr, S_OK);
    EXPECT_EQ(o.result, VARIANT_FALSE);
}

TEST_F(StreamRecognition, NamesAreWideStringsUpToTheirNul) {
    // UTF-16 names beyond Latin-1 reach the file system intact.
    std::string path = Write("caf\xC3\xA9-\xF0\x9F\x8E\xAC.m2v", Cat({kSequence, kGroup}));
    std::u16string wide = dir.empty() ? u"" : std::u16string(dir.begin(), dir.end());
    // The accented letter is two bytes in UTF-8 and one UTF-16 unit, the symbol four bytes and a
    // surrogate pair. Copying units one by one would therefore miss the file written above.
    wide += u"/caf\u00e9-\U0001F3AC.m2v";
    BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    VARIANT_BOOL result = kUnwritten;
    EXPECT_EQ(reader->Is_m2vFile(name, &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    SysFreeString(name);
    // A plain wide string (no length prefix) works as on Windows.
    result = kUnwritten;
    // There is no length in front of this buffer, so the name can only be read up to its NUL;
    // asking for a BSTR length would read memory before the string.
    EXPECT_EQ(reader->Is_m2vFile(const_cast<BSTR>(wide.c_str()), &result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(reader->Is_m2vFile(const_cast<BSTR>(wide.c_str()), nullptr), E_POINTER);
}

TEST_F(StreamRecognition, LeavesTheReaderUntouched) {
    reader->put_SeekMode(5);
    Ask(reader, Write("ok.m2v", Cat({kSequence, kGroup})));
    Ask(reader, dir + "/missing");
    // The starting values differ from the expected 0 and 5, so a getter that wrote nothing would
    // be noticed.
    LONG status = -1, mode = 0;
    reader->get_Status(&status);
    reader->get_SeekMode(&mode);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mode, 5);
}

}  // namespace
