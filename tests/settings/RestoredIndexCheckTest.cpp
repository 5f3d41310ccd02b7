// The checks a restored index passes before it is believed, on a small byte
// file with a sequence header start code every 16 bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/File.h"
#include "settings/RestoredIndexCheck.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace NM2VIndexer;
using NM2VSettings::CheckRestoredIndex;
using NM2VSettings::kCheckedEntryBound;

constexpr std::uint32_t kEntries = kCheckedEntryBound * 3;  // past the dense part
constexpr std::int64_t kStride = 16;

class RestoredIndexCheck : public ::testing::Test {
protected:
    // Builds a file and an index that agree, so each test can spoil one thing. Entry i lies at
    // byte 16 * i and has the time 1000 + 40 * i ms. Times start at 1000 so that a check mixing up
    // absolute and relative times shows.
    void SetUp() override {
        dir_ = qet_test::TempDir();
        path_ = dir_ + "/entries.m2v";
        // The filler 0x55 cannot form part of a 00 00 01 start code.
        bytes_.assign(kEntries * kStride, 0x55);
        for (std::uint32_t i = 0; i < kEntries; ++i) SetCode(i, 0xB3);
        Write();
        for (std::uint32_t i = 0; i < kEntries; ++i) {
            offsets_.Append(i * kStride);
            pts_.Append(1000.0 + 40.0 * i);
        }
        // One seek value per 500 ms, naming the last entry at or before that time: s = 3 is 1500
        // ms and gives entry 37, at 1480 ms.
        for (std::uint32_t s = 0; s * 500.0 <= 40.0 * kEntries; ++s) seek_.Append(s * 500 / 40);
        duration_ = 40.0 * kEntries;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void SetCode(std::uint32_t entry, unsigned char code) {
        unsigned char* p = &bytes_[entry * kStride];
        p[0] = 0, p[1] = 0, p[2] = 1, p[3] = code;
    }
    void Write() { qet_test::WriteFileBytes(path_, bytes_); }
    // An empty string means the index was accepted, otherwise it holds the reason.
    std::string Check() {
        return CheckRestoredIndex(QETPlatform::Utf8ToUtf16(path_), duration_, seek_, pts_, offsets_);
    }

    std::string dir_, path_;
    std::vector<unsigned char> bytes_;
    SeekTable seek_;
    PtsTable pts_;
    OffsetTable offsets_;
    double duration_ = 0;
};

TEST_F(RestoredIndexCheck, AnIndexThatFitsItsFileIsBelieved) { EXPECT_EQ(Check(), ""); }

TEST_F(RestoredIndexCheck, EqualTimesAreAllowed) {
    pts_[5] = pts_[4];
    EXPECT_EQ(Check(), "");
}

TEST_F(RestoredIndexCheck, EntriesWithoutASequenceHeaderAreFoundInTheDensePartAndAtBothEnds) {
    // The first, a middle and the last entry of the dense part, then the file's last entry.
    for (std::uint32_t entry : {0u, kCheckedEntryBound / 2, kCheckedEntryBound - 1, kEntries - 1}) {
        SCOPED_TRACE(entry);
        SetCode(entry, 0xB8);  // a group header: a start code, but not the one
        Write();
        EXPECT_NE(Check().find("no sequence header at entry " + std::to_string(entry)), std::string::npos) << Check();
        // Restored in memory; the next round's Write puts it on disk, and the Write after the loop
        // does so for the last one.
        SetCode(entry, 0xB3);
    }
    Write();
    EXPECT_EQ(Check(), "");
}

TEST_F(RestoredIndexCheck, AFileShorterThanTheIndexIsRefused) {
    // Removes 14 of the last 16 bytes. The last offset is still inside the file, but two of its
    // four start code bytes are gone.
    bytes_.erase(bytes_.end() - (kStride - 2), bytes_.end());  // the last start code cut short
    Write();
    EXPECT_NE(Check().find("outside the file"), std::string::npos);
    std::filesystem::remove(path_);
    EXPECT_NE(Check().find("cannot be read"), std::string::npos);
}

TEST_F(RestoredIndexCheck, ADurationEqualToTheLastEntrysTimeIsEnough) {
    duration_ = pts_[kEntries - 1] - pts_[0];
    EXPECT_EQ(Check(), "");
    // The next smaller double, so the limit is tested to the last bit.
    duration_ = std::nextafter(duration_, 0.0);
    EXPECT_NE(Check().find("duration"), std::string::npos);
}

}  // namespace
