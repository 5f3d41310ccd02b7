/*
 * Calls a reader that has no file open directly through its C++ interface and checks the fixed
 * answers of its members. The getter tests run tables of member pointers or lambdas: each row is
 * called once with a slot holding a value the getter should replace, and once with a null pointer.
 * The setter tests write first and then read back, to tell the members that ignore their argument
 * from those that store it. Each test makes its own reader, so a mode stored by one cannot reach
 * another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/reader/ReaderTestSupport.h"

namespace {

using namespace reader_test;

// A getter called with a slot holding a sentinel: what it returns and writes,
// and what it returns for a null out pointer.
struct LongGetter {
    const char* name;
    HRESULT (Im2vFile3::*get)(LONG*);
    LONG value;
    HRESULT result;
    // Kept per row because the answers differ: SeekMode gives 8, which is positive and so not a
    // failure HRESULT, while the other rows give E_POINTER.
    HRESULT nullResult;
};

TEST(FixedMembers, LongGetters) {
    const LongGetter cases[] = {
        {"Status", &Im2vFile3::get_Status, 0, S_OK, E_POINTER},
        {"SeekMode", &Im2vFile3::get_SeekMode, 0, S_OK, 8},
        {"videoTracksCount", &Im2vFile3::get_videoTracksCount, 1, S_OK, E_POINTER},
        {"audioTracksCount", &Im2vFile3::get_audioTracksCount, 0, S_OK, E_POINTER},
        {"dataTracksCount", &Im2vFile3::get_dataTracksCount, 0, S_OK, E_POINTER},
        {"videoTrackNumber", &Im2vFile3::get_videoTrackNumber, 0, S_OK, E_POINTER},
        {"audioTrackNumber", &Im2vFile3::get_audioTrackNumber, -1, S_OK, E_POINTER},
        {"dataTrackNumber", &Im2vFile3::get_dataTrackNumber, -1, S_OK, E_POINTER},
        {"availableVideoFormatsCount", &Im2vFile3::get_availableVideoFormatsCount, 2, S_OK, E_POINTER},
        {"availableAudioFormatsCount", &Im2vFile3::get_availableAudioFormatsCount, 0, S_OK, E_POINTER},
        {"availableDataFormatsCount", &Im2vFile3::get_availableDataFormatsCount, 0, S_OK, E_POINTER},
    };
    ComPtr<Im2vFile3> r = NewReader();
    for (const LongGetter& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the error slot first, so that a report found after the two calls can only come
        // from this row.
        ClearError();
        // No row expects 12345, so a getter that returns S_OK without writing fails the value
        // check.
        LONG v = 12345;
        // The inner parentheses are needed because a function call binds tighter than the .*
        // operator.
        EXPECT_EQ(((*r).*c.get)(&v), c.result);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(((*r).*c.get)(nullptr), c.nullResult);
        EXPECT_FALSE(TakeError().present);  // none of them reports through the error table
    }
}

struct DoubleGetter {
    const char* name;
    HRESULT (Im2vFile3::*get)(DOUBLE*);
    // dataDuration is the row that gives S_FALSE, and even then it must write 0.
    HRESULT result;
};

TEST(FixedMembers, DoubleGettersWriteZeroOnANewReader) {
    const DoubleGetter cases[] = {
        {"videoCurrentTime", &Im2vFile3::get_videoCurrentTime, S_OK},
        {"audioCurrentTime", &Im2vFile3::get_audioCurrentTime, S_OK},
        {"dataCurrentTime", &Im2vFile3::get_dataCurrentTime, S_OK},
        {"videoDuration", &Im2vFile3::get_videoDuration, S_OK},
        {"audioDuration", &Im2vFile3::get_audioDuration, S_OK},
        {"dataDuration", &Im2vFile3::get_dataDuration, S_FALSE},
    };
    ComPtr<Im2vFile3> r = NewReader();
    for (const DoubleGetter& c : cases) {
        SCOPED_TRACE(c.name);
        // NAN compares unequal to everything, so the check against 0.0 passes only if the getter
        // wrote the slot.
        DOUBLE v = NAN;
        EXPECT_EQ(((*r).*c.get)(&v), c.result);
        EXPECT_EQ(v, 0.0);
        EXPECT_EQ(((*r).*c.get)(nullptr), E_POINTER);
    }
}

struct BoolGetter {
    const char* name;
    HRESULT (Im2vFile3::*get)(VARIANT_BOOL*);
    VARIANT_BOOL value;
    HRESULT nullResult;
};

TEST(FixedMembers, BooleanGetters) {
    const BoolGetter cases[] = {
        {"SeekEnabled", &Im2vFile3::get_SeekEnabled, VARIANT_TRUE, E_POINTER},
        {"CompressedVideo", &Im2vFile3::get_CompressedVideo, VARIANT_FALSE, 8},
        {"CompressedAudio", &Im2vFile3::get_CompressedAudio, VARIANT_FALSE, E_POINTER},
        {"CompressedData", &Im2vFile3::get_CompressedData, VARIANT_FALSE, E_POINTER},
        {"ExtraDataEnabled", &Im2vFile3::get_ExtraDataEnabled, VARIANT_FALSE, E_POINTER},
    };
    ComPtr<Im2vFile3> r = NewReader();
    for (const BoolGetter& c : cases) {
        SCOPED_TRACE(c.name);
        ClearError();
        // 77 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an unwritten slot cannot pass
        // for an answer.
        VARIANT_BOOL v = 77;
        EXPECT_EQ(((*r).*c.get)(&v), S_OK);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(((*r).*c.get)(nullptr), c.nullResult);
        EXPECT_FALSE(TakeError().present);
    }
}

TEST(FixedMembers, ObjectGettersWriteNull) {
    using Get = std::function<HRESULT(Im2vFile3*, IUnknown**)>;
    // Each lambda fixes the leading arguments, so members with different parameter lists run
    // through one loop. The format counts are 0, so the indexes 0, -5 and 3 are all out of range,
    // and still give S_OK with a null object.
    const std::pair<const char*, Get> cases[] = {
        {"ReadAudio", [](Im2vFile3* r, IUnknown** p) { return r->ReadAudio(40.0, p); }},
        {"ReadAudioSamples", [](Im2vFile3* r, IUnknown** p) { return r->ReadAudioSamples(1024, p); }},
        {"ReadData", [](Im2vFile3* r, IUnknown** p) { return r->ReadData(p); }},
        {"audioFormat", [](Im2vFile3* r, IUnknown** p) { return r->get_audioFormat(p); }},
        {"dataFormat", [](Im2vFile3* r, IUnknown** p) { return r->get_dataFormat(p); }},
        {"availableAudioFormat 0", [](Im2vFile3* r, IUnknown** p) { return r->get_availableAudioFormat(0, p); }},
        {"availableAudioFormat -5", [](Im2vFile3* r, IUnknown** p) { return r->get_availableAudioFormat(-5, p); }},
        {"availableDataFormat 3", [](Im2vFile3* r, IUnknown** p) { return r->get_availableDataFormat(3, p); }},
        {"VideoFrameTrasformFilter", [](Im2vFile3* r, IUnknown** p) { return r->get_VideoFrameTrasformFilter(p); }},
        {"ExtraData", [](Im2vFile3* r, IUnknown** p) { return r->get_ExtraData(p); }},
    };
    ComPtr<Im2vFile3> r = NewReader();
    // Serves as the old content of the slot. A getter must overwrite the pointer without releasing
    // it, so the count is still 1 after all the rows.
    CountedUnknown sentinel;
    for (const auto& [name, get] : cases) {
        SCOPED_TRACE(name);
        IUnknown* p = &sentinel;
        EXPECT_EQ(get(r.get(), &p), S_OK);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(get(r.get(), nullptr), E_POINTER);
    }
    EXPECT_EQ(sentinel.References(), 1u);
}

TEST(FixedMembers, MembersThatDoNothingNeitherKeepNorReleaseObjects) {
    ComPtr<Im2vFile3> r = NewReader();
    CountedUnknown object;
    EXPECT_EQ(r->WriteVideo(&object), S_OK);
    EXPECT_EQ(r->WriteAudio(&object), S_OK);
    EXPECT_EQ(r->WriteData(&object), S_OK);
    EXPECT_EQ(r->put_audioFormat(&object), S_OK);
    EXPECT_EQ(r->put_dataFormat(&object), S_OK);
    EXPECT_EQ(r->put_ExtraData(&object), S_OK);
    // Six members have received the object by now. A reference that was kept would raise the count
    // above 1, and a Release without its AddRef would lower it.
    EXPECT_EQ(object.References(), 1u);
    // The ignored arguments include odd ones, here a null name and below a negative skip, and they
    // are accepted too.
    EXPECT_EQ(r->CreateVideoFile(nullptr), S_OK);
    EXPECT_EQ(r->SkipAudio(1000.0), S_OK);
    EXPECT_EQ(r->SkipData(-1.0), S_OK);
    EXPECT_EQ(r->put_CompressedAudio(VARIANT_TRUE), S_OK);
    EXPECT_EQ(r->put_CompressedData(VARIANT_TRUE), S_OK);
    EXPECT_EQ(r->put_ExtraDataEnabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(r->put_videoTracksCount(5), S_OK);
    EXPECT_EQ(r->put_audioTracksCount(5), S_OK);
    EXPECT_EQ(r->put_dataTracksCount(5), S_OK);
    EXPECT_EQ(r->put_audioTrackNumber(5), S_OK);
    EXPECT_EQ(r->put_dataTrackNumber(5), S_OK);
    // Still the fixed answers afterwards.
    VARIANT_BOOL b = 1;
    r->get_CompressedAudio(&b);
    EXPECT_EQ(b, VARIANT_FALSE);
    r->get_ExtraDataEnabled(&b);
    EXPECT_EQ(b, VARIANT_FALSE);
    // Starts at 0 so that the 1 must have been written; the next getter must then turn that 1 into
    // -1.
    LONG n = 0;
    r->get_videoTracksCount(&n);
    EXPECT_EQ(n, 1);
    r->get_audioTrackNumber(&n);
    EXPECT_EQ(n, -1);
}

TEST(FixedMembers, SeekModeIsStoredUnchecked) {
    ComPtr<Im2vFile3> r = NewReader();
    // Neighbouring values differ, and the first differs from the 0 of a new reader, so a put that
    // stored nothing would show. The last one is the largest LONG.
    for (LONG mode : {7, 0, -3, 2, 0x7FFFFFFF}) {
        EXPECT_EQ(r->put_SeekMode(mode), S_OK);
        LONG back = 0;
        EXPECT_EQ(r->get_SeekMode(&back), S_OK);
        EXPECT_EQ(back, mode);
    }
}

TEST(FixedMembers, OnlyAutomationTrueSwitchesCompressedVideoOn) {
    const std::pair<VARIANT_BOOL, VARIANT_BOOL> cases[] = {
        {VARIANT_TRUE, VARIANT_TRUE}, {1, VARIANT_FALSE},  {VARIANT_FALSE, VARIANT_FALSE},
        {2, VARIANT_FALSE},           {-2, VARIANT_FALSE},
    };
    ComPtr<Im2vFile3> r = NewReader();
    for (const auto& [set, expected] : cases) {
        // Without this the rows that expect false would also pass if the put were ignored: after
        // it, putting 1 must actively switch the mode off.
        ASSERT_EQ(r->put_CompressedVideo(VARIANT_TRUE), S_OK);  // start from on
        EXPECT_EQ(r->put_CompressedVideo(set), S_OK);
        VARIANT_BOOL back = 77;
        EXPECT_EQ(r->get_CompressedVideo(&back), S_OK);
        EXPECT_EQ(back, expected) << "set " << set;
    }
}

// With no file open even track 0 is answered with S_FALSE, and the number read back stays 0 after
// the attempt to set 1.
TEST(FixedMembers, VideoTrackNumberSetterOnAClosedReader) {
    ComPtr<Im2vFile3> r = NewReader();
    EXPECT_EQ(r->put_videoTrackNumber(0), S_FALSE);
    EXPECT_EQ(r->put_videoTrackNumber(1), S_FALSE);
    LONG n = 9;
    r->get_videoTrackNumber(&n);
    EXPECT_EQ(n, 0);
}

}  // namespace
