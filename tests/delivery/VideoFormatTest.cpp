/*
 * Feeds the frame pump generated files of filler bytes, with an 'S' where the fake parser is to
 * find the format, and checks the format and bitrate that result. Most bitrate and search tests go
 * through the fixture's Open, while the failure tests call the creation, opening and AcquireFormat
 * steps themselves so that each error code can be seen at its own step. The fakes record buffer
 * sizes and bitrate calls, which shows how a result came about as well as what it was. The last
 * test needs no stream and asks for the available formats by index.
 */
#include <gtest/gtest.h>

#include "tests/delivery/PumpFixture.h"

namespace {

using pumptest::PumpFixture;
using pumptest::U16;

// A file of exactly n bytes whose format appears at byte at.
std::string FormatAt(std::size_t n, std::size_t at) {
    std::string s(n, 'x');
    // The position must be below n, since the string is not grown to reach it.
    s[at] = 'S';
    return s;
}

// The size is in bytes and the duration in milliseconds, so the expected rate in bits per second
// is size * 8000 / duration: 1000000 * 8000 / 40000 = 200000. The zero and negative durations
// expect 200000000, which is the same rule with 40 ms in place of the duration.
struct BitrateCase {
    const char* label;
    std::size_t fileSize;
    double duration;
    LONG expected;
};

class BitrateTest : public PumpFixture, public ::testing::WithParamInterface<BitrateCase> {};

TEST_P(BitrateTest, FileSizeOverDuration) {
    const auto& c = GetParam();
    Open(FormatAt(c.fileSize, 0), c.duration);
    auto format = components.LastFormat();
    ASSERT_TRUE(format);
    // One call means the bitrate was set once for the whole open, not again for each buffer read.
    EXPECT_EQ(format->bitrateCalls, 1);
    EXPECT_EQ(format->bitrate, c.expected);
    EXPECT_EQ(pump.Format(), static_cast<IVideoFormat*>(format.get()));
}

INSTANTIATE_TEST_SUITE_P(Rule, BitrateTest,
                         ::testing::Values(BitrateCase{"forty_seconds", 1000000, 40000.0, 200000},
                                           BitrateCase{"no_duration", 1000000, 0.0, 200000000},
                                           BitrateCase{"negative_duration", 1000000, -5.0, 200000000},
                                           // 3 * 8000 / 7 = 3428.57...: truncated
                                           BitrateCase{"truncated", 3, 7.0, 3428},
                                           // far beyond 32 bits: the truncating conversion's value
                                           BitrateCase{"out_of_range", 20000000, 0.001, INT32_MIN}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PumpFixture, FormatFoundLateInTheFile) {
    Open(FormatAt(50000, 45000), 1000.0);
    // With reads of 10240 bytes, four cover offsets 0 to 40959, so the mark at 45000 lies in the
    // fifth.
    EXPECT_EQ(fakes::TheJournal().bufferSizes.size(), 5u) << "read until the format came";
    ASSERT_TRUE(components.LastFormat());
}

class FixedBitrateFixture : public PumpFixture {
protected:
    FixedBitrateFixture()
        : PumpFixture([] {
              fakes::ParserOptions o;
              o.formatFixed = 1;
              return o;
          }()) {}
};

// The size rule would give 1000 * 8000 / 40 = 200000 here; -7 with no call recorded shows that the
// format's own value was left alone.
TEST_F(FixedBitrateFixture, ParserBitrateKept) {
    Open(FormatAt(1000, 3), 40.0);
    EXPECT_EQ(components.LastFormat()->bitrateCalls, 0);
    EXPECT_EQ(components.LastFormat()->bitrate, -7);
}

class OpaqueFormatFixture : public PumpFixture {
protected:
    OpaqueFormatFixture()
        : PumpFixture([] {
              fakes::ParserOptions o;
              o.formatAnswersVideoFormat = false;
              return o;
          }()) {}
};

// The bitrate can only be set through IVideoFormat, which this format does not answer, yet opening
// still has to succeed in handing it out as IUnknown.
TEST_F(OpaqueFormatFixture, FormatWithoutVideoFormatKeepsItsBitrate) {
    Open(FormatAt(1000, 3), 40.0);
    EXPECT_EQ(components.LastFormat()->bitrateCalls, 0);
    ComPtr<IUnknown> got;
    EXPECT_EQ(pump.GetVideoFormat(got.put()), S_OK);
    EXPECT_TRUE(got) << "still the stream's format object";
}

TEST_F(PumpFixture, NoFormatBeforeTheEndIsStreamClosed) {
    path = qet_test::TempDir() + "/noformat.m2v";
    qet_test::WriteFileBytes(path, std::vector<unsigned char>(30000, 'x'));
    ASSERT_EQ(pump.CreateParser(), QETPlatform::ErrorCode::None);
    ASSERT_EQ(pump.CreateFileReader(), QETPlatform::ErrorCode::None);
    ASSERT_EQ(pump.OpenFileReader(U16(path)), QETPlatform::ErrorCode::None);
    EXPECT_EQ(pump.AcquireFormat(), QETPlatform::ErrorCode::StreamClosed);
    // The whole file is read before giving up: 10240 + 10240 + 9520 = 30000, the last buffer being
    // cut to what remains.
    EXPECT_EQ(fakes::TheJournal().bufferSizes, (std::vector<LONG>{10240, 10240, 9520}));
    ComPtr<IUnknown> got;
    // Having no format is not an error for the getter: it returns S_OK with a null pointer.
    EXPECT_EQ(pump.GetVideoFormat(got.put()), S_OK);
    EXPECT_FALSE(got);
}

TEST_F(PumpFixture, NoParserIsMemoryError) { EXPECT_EQ(pump.AcquireFormat(), QETPlatform::ErrorCode::Memory); }

TEST_F(PumpFixture, MissingFileIsFileAccess) {
    ASSERT_EQ(pump.CreateParser(), QETPlatform::ErrorCode::None);
    ASSERT_EQ(pump.CreateFileReader(), QETPlatform::ErrorCode::None);
    EXPECT_EQ(pump.OpenFileReader(U16(qet_test::TempDir() + "/none.m2v")), QETPlatform::ErrorCode::FileAccess);
}

TEST_F(PumpFixture, AvailableFormats) {
    struct {
        LONG index;
        DWORD code;
    } rows[] = {{0, QET_FOURCC_MPG1}, {1, QET_FOURCC_MPG2}, {2, 0}, {-1, 0}, {INT32_MIN, 0}};
    for (const auto& row : rows) {
        // The pointer starts as a non-null dummy, so an index without a format passes only if the
        // call itself writes null.
        IUnknown* raw = reinterpret_cast<IUnknown*>(0x1);
        QETDelivery::CFramePump::AvailableVideoFormat(row.index, &raw);
        auto got = ComPtr<IUnknown>::Attach(raw);
        if (row.code == 0) {
            EXPECT_FALSE(got) << row.index;
            continue;
        }
        ComPtr<IVideoFormat> format;
        ASSERT_EQ(got.As(IID_IVideoFormat, &format), S_OK);
        auto* fake = dynamic_cast<fakes::Format*>(format.get());
        ASSERT_NE(fake, nullptr);
        EXPECT_EQ(fake->compression, row.code);
        EXPECT_EQ(fake->kind, 21);
        fake->AddRef();
        // The extra AddRef makes three references, so Release returns the two held by got and
        // format; a leaked one would show as 3.
        EXPECT_EQ(fake->Release(), 2u) << "one reference for the caller, one here";
    }
    // Two calls give two objects.
    ComPtr<IUnknown> a, b;
    QETDelivery::CFramePump::AvailableVideoFormat(1, a.put());
    QETDelivery::CFramePump::AvailableVideoFormat(1, b.put());
    EXPECT_NE(a.get(), b.get());
    // This comes last because the checks above need the factory that it replaces with an empty
    // one.
    QETMedia::SetComponentFactory(CLSID_VideoFormat, {});
    QETDelivery::CFramePump::AvailableVideoFormat(0, a.put());
    EXPECT_FALSE(a);
}

}  // namespace
