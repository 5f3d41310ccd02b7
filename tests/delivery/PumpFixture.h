// A frame pump over a fake stream file and a fake index (incomplete and
// empty until a test fills it), with the failure codes of the reads kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "delivery/FramePump.h"
#include "tests/delivery/FakeComponents.h"
#include "tests/delivery/FakeIndex.h"
#include "tests/support/TestStreams.h"

namespace pumptest {

inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// "f0000|f0001|..." with count frames; the last one has no '|' when open.
inline std::string NumberedFrames(int count, bool openEnd) {
    std::string s = "S";
    char name[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "f%04d", i);
        s += name;
        if (i + 1 < count || !openEnd) s += '|';
    }
    return s;
}

class PumpFixture : public ::testing::Test {
protected:
    explicit PumpFixture(fakes::ParserOptions options = {}) : components(options) { index.complete = false; }

    // Writes the stream and builds the chain as opening does (without an index).
    void Open(const std::string& stream, double duration = 0.0) {
        path = qet_test::TempDir() + "/fake.m2v";
        qet_test::WriteFileBytes(path, std::vector<unsigned char>(stream.begin(), stream.end()));
        state.duration = duration;
        ASSERT_EQ(pump.CreateParser(), QETPlatform::ErrorCode::None);
        ASSERT_EQ(pump.CreateFileReader(), QETPlatform::ErrorCode::None);
        ASSERT_EQ(pump.OpenFileReader(U16(path)), QETPlatform::ErrorCode::None);
        ASSERT_EQ(pump.AcquireFormat(), QETPlatform::ErrorCode::None);
        ASSERT_EQ(pump.CreateDecoder(), QETPlatform::ErrorCode::None);
        state.opened = 1;
    }

    struct Delivered {
        std::string bytes;
        double time;      // current time before the ReadVideo
        double stamp;     // the frame's time stamp as delivered
        double duration;  // the frame's duration as delivered
    };

    // One ReadVideo; false on a null frame.  A failure it returns is kept.
    bool Read(Delivered* out) {
        double before = state.currentTime;
        ComPtr<IUnknown> video;
        const QETPlatform::ErrorCode code = pump.ReadVideo(video.put());
        if (code != QETPlatform::ErrorCode::None) reported.push_back(code);
        if (!video) return false;
        ComPtr<IMediaData> data;
        EXPECT_EQ(video.As(IID_IMediaData, &data), S_OK);
        auto* frame = dynamic_cast<fakes::Frame*>(data.get());
        EXPECT_NE(frame, nullptr);
        if (!frame) return false;
        *out = {frame->bytes, before, frame->stamp, frame->duration};
        return true;
    }

    std::vector<Delivered> ReadAll(int limit = 100000) {
        std::vector<Delivered> all;
        Delivered d;
        while (limit-- > 0 && Read(&d)) all.push_back(d);
        return all;
    }

    fakes::FakeComponents components;
    QETDelivery::DeliveryState state;
    fakes::FakeIndex index;
    QETDelivery::CFramePump pump{state, index};
    std::vector<QETPlatform::ErrorCode> reported;
    std::string path;
};

}  // namespace pumptest
