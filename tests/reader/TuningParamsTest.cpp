// The additional parameters "ScanPause" and "DecoderThreads": what counts as a
// value, when it is stored, reading it back, and what it changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reader/AdditionalParamsTestSupport.h"
#include "tests/reader/DeliveryTestSupport.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/TypedVariant.h"

namespace {

using namespace params_test;
using open_test::Open;
using qet_test::ThreadsOfThisProcess;
using qet_test::TypedVariant;

// Case counts in a parameter name: the table below offers "scanpause" with 9, a value in range,
// and the stored pause stays 7.
constexpr std::u16string_view kPause = u"ScanPause";
constexpr std::u16string_view kThreads = u"DecoderThreads";

class TuningParams : public open_test::OpenFileTest {};

// Hands the VARIANT over with whatever type it carries, so a test can offer strings, doubles and
// references as well as integers.
HRESULT SetValue(const ComPtr<Im2vFile3>& reader, std::u16string_view name, VARIANT value) {
    ComBstr n(name);
    return reader->SetAdditionalParam(n.get(), value);
}

// One reader goes through the whole table, so a row starts from what the rows above it left
// stored. Moving or removing a row changes what later rows must expect.
TEST_F(TuningParams, DefaultsAndTheValuesThatCount) {
    auto reader = reader_test::NewReader();
    EXPECT_EQ(GetInteger(reader, kPause), 50);
    EXPECT_EQ(GetInteger(reader, kThreads), 0);

    // The VARIANT only borrows the string and nothing clears it, so twenty must outlive the loop
    // below.
    ComBstr twenty(u"20");
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = twenty.get();
    // 7 would be a valid pause. The row can therefore fail to store only because of VT_BYREF, not
    // because of the number behind the pointer.
    LONG byRefTarget = 7;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &byRefTarget;
    // After "pause 1000" the next five rows must leave 1000 in place: 1001 is not clamped, and
    // "20" and 20.0 are not converted. The VT_I8 row then stores 7, which shows that the reader
    // still takes values and that integer width does not matter.
    struct Case {
        const char* what;
        std::u16string_view name;
        VARIANT value;
        LONG pause, threads;  // afterwards
    } cases[] = {
        {"pause 0", kPause, TypedVariant(VT_I4, 0), 0, 0},
        {"pause 1000 as VT_I2", kPause, TypedVariant(VT_I2, 1000), 1000, 0},
        {"pause 1001", kPause, TypedVariant(VT_I4, 1001), 1000, 0},
        {"pause -1", kPause, TypedVariant(VT_I4, -1), 1000, 0},
        {"pause 20 as a string", kPause, text, 1000, 0},
        {"pause 20.0", kPause, TypedVariant(VT_R8, 20), 1000, 0},
        {"pause by reference", kPause, byRef, 1000, 0},
        {"pause 7 as VT_I8", kPause, TypedVariant(VT_I8, 7), 7, 0},
        {"lower-case name", u"scanpause", TypedVariant(VT_I4, 9), 7, 0},
        {"threads 64 as VT_UI1", kThreads, TypedVariant(VT_UI1, 64), 7, 64},
        {"threads 65", kThreads, TypedVariant(VT_I4, 65), 7, 64},
        {"threads -2", kThreads, TypedVariant(VT_I4, -2), 7, 64},
        {"threads 3", kThreads, TypedVariant(VT_I4, 3), 7, 3},
        {"threads 0", kThreads, TypedVariant(VT_I4, 0), 7, 0},
    };
    for (const Case& c : cases) {
        // A value that does not count still gives S_OK, so only reading back tells whether it was
        // stored. Both parameters are read after each row to show that setting one leaves the
        // other alone.
        EXPECT_EQ(SetValue(reader, c.name, c.value), S_OK) << c.what;
        EXPECT_EQ(GetInteger(reader, kPause), c.pause) << c.what;
        EXPECT_EQ(GetInteger(reader, kThreads), c.threads) << c.what;
    }
    // Nowhere to write: refused.
    ComBstr name(kPause);
    EXPECT_EQ(reader->GetAdditionalParam(name.get(), nullptr), E_POINTER);
}

TEST_F(TuningParams, SetWhileOpenIsIgnoredAndReadBackAnyTime) {
    const std::string path = CopyOf("mpeg2_no_b");
    auto reader = reader_test::NewReader();
    // 0 and 2 differ from the defaults 50 and 0, so reading them back later cannot be mistaken for
    // a reset.
    ASSERT_EQ(SetInteger(reader, kPause, 0), S_OK);
    ASSERT_EQ(SetInteger(reader, kThreads, 2), S_OK);
    ASSERT_EQ(Open(reader, path), S_OK);
    // 300 and 5 are in range, so it is the open file that keeps them from being stored. The call
    // still answers S_OK.
    EXPECT_EQ(SetInteger(reader, kPause, 300), S_OK);
    EXPECT_EQ(SetInteger(reader, kThreads, 5), S_OK);
    EXPECT_EQ(GetInteger(reader, kPause), 0);
    EXPECT_EQ(GetInteger(reader, kThreads), 2);
    ASSERT_EQ(reader->CloseFile(), S_OK);
    // Kept across closing and for the next opening.
    EXPECT_EQ(GetInteger(reader, kPause), 0);
    // The same 300 that was ignored while the file was open is taken once it is closed.
    EXPECT_EQ(SetInteger(reader, kPause, 300), S_OK);
    EXPECT_EQ(GetInteger(reader, kPause), 300);
}

TEST_F(TuningParams, ThePauseSetIsTheScansPace) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const auto want = indexer_test::ReferenceIndex(path);
    // The 3 here, the pause of 300 and the poll count below belong together: two pauses make 600
    // ms. Change them together.
    UsePieces(path, 3);
    WatchedReader r;
    ASSERT_EQ(SetInteger(r.reader, kPause, 300), S_OK);
    ASSERT_EQ(Open(r.reader, path), S_OK);
    const std::vector<LONG> p = r.Percents();
    // Two pauses of 300 ms: the opening polls several times on its way.
    EXPECT_GE(p.size(), 3u + 4u) << "too few polls for 600 ms of pauses";
    // Skips the first poll and the last two. With seven polls, i runs from 1 to 4, the four
    // expected during the pauses. Writing i + 2 < size instead of i < size - 2 keeps the unsigned
    // size from wrapping when there are fewer than two polls.
    for (std::size_t i = 1; i + 2 < p.size(); ++i) {
        EXPECT_GE(p[i], 20);
        EXPECT_LE(p[i], 90);
        EXPECT_GE(p[i], p[i - 1]) << "polls in order";
    }
    ExpectSameIndex(IndexOf(r.reader), want);

    // Without pauses: the same index.
    std::filesystem::copy_file(path, dir_ + "/again.m2v");
    // A second reader opens a copy under another name, and the check for QET_INDEX_SCANNED makes
    // sure that this index comes from a scan too, not from a stored one.
    WatchedReader fast;
    ASSERT_EQ(SetInteger(fast.reader, kPause, 0), S_OK);
    ASSERT_EQ(Open(fast.reader, dir_ + "/again.m2v"), S_OK);
    EXPECT_EQ(open_test::IndexSourceOf(fast.reader), QET_INDEX_SCANNED);
    ExpectSameIndex(IndexOf(fast.reader), want);
}

TEST_F(TuningParams, DecoderThreadsAreTheDecodersAndThePicturesStayTheSame) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const std::vector<std::string> want = qet_test::FrameMd5s(path);
    // Without this, two empty lists would count as equal pictures.
    ASSERT_FALSE(want.empty());
    for (LONG threads : {1, 4, 0}) {
        SCOPED_TRACE(threads);
        auto reader = reader_test::NewReader();
        ASSERT_EQ(SetInteger(reader, kThreads, threads), S_OK);
        ASSERT_EQ(Open(reader, path), S_OK);
        // The decoder starts with the first picture read, not at the opening.
        const std::size_t opened = ThreadsOfThisProcess();
        // The file has to be read to its end and still be open when the threads are counted below.
        std::vector<std::string> md5s;
        for (const auto& d : delivery_test::ReadToEnd(reader)) md5s.push_back(d.md5);
        EXPECT_EQ(md5s, want);
        // Threads while reading less those after closing: the decoder's
        // workers, and the scan thread when it had not quite ended yet.
        const std::size_t reading = ThreadsOfThisProcess();
        // The count after closing is the baseline, because the process has threads of its own.
        // Only differences from it mean anything.
        reader->CloseFile();
        const std::size_t closed = ThreadsOfThisProcess();
        EXPECT_LE(opened, closed + 1) << "no decoder threads before the first read";
        // With closed at 2, one decoder thread allows at most 3 while reading, the extra one being
        // the scan thread. Four decoder threads need at least 5. For 0 no count is checked, only
        // the pictures and the count before the first read.
        if (threads == 1) {
            EXPECT_LE(reading, closed + 1);
        } else if (threads == 4) {
            EXPECT_GE(reading, closed + 3);
        }
    }
}

}  // namespace
