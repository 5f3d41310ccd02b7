// Every member with a fixed or plain answer, called by dispatch id through
// the reader's IDispatch: the result code and the value written.  The getters
// are also called with a null out pointer (passed by reference), which only
// SeekMode and CompressedVideo answer with the plain value 8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "reader/MemberTable.h"
#include "tests/reader/DispatchTestSupport.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using dispatch_test::Call;
using dispatch_test::Invoke;
using dispatch_test::Var;
using reader_test::CountedUnknown;
using reader_test::NewReader;

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;

// What a member gives on a new (closed) reader.
struct Expect {
    // Only labels failures. Rows are matched to the table by id and flags, so the text may carry
    // extras such as "put 1 closed".
    const char* member;
    DISPID id;
    // Compared with the member's kind cast to WORD in the coverage test, so one flag must be given
    // here and not a combination.
    WORD flags;
    // Only the inputs are listed. ReadAudio, for example, has {3}, the DOUBLE 1500.0, and its
    // object comes back as the call's result.
    std::vector<int> args;  // indexes into the argument pool below
    HRESULT hr;
    VARTYPE resultType;  // VT_EMPTY: no result
    // A true BOOL is -1 here, as in the SeekEnabled row. Rows whose result type is VT_EMPTY or
    // VT_UNKNOWN hold 0, which is not looked at.
    double number;       // I4, R8 and BOOL results
};

// Argument pool: 0 LONG 7, 1 LONG 0, 2 LONG 1, 3 DOUBLE 1500.0, 4 BOOL true,
// 5 a counted object, 6 a file name, 7 LONG 3.
std::vector<Var> ArgumentPool(CountedUnknown* object) {
    // The order is what the args columns rely on: a new entry must go at the end, since one put in
    // earlier would silently shift the indexes behind it.
    std::vector<Var> pool;
    pool.push_back(Var::I4(7));
    pool.push_back(Var::I4(0));
    pool.push_back(Var::I4(1));
    pool.push_back(Var::R8(1500.0));
    pool.push_back(Var::Bool(true));
    pool.push_back(Var::Unknown(object));
    pool.push_back(Var::Path("/nonexistent/file.m2v"));
    pool.push_back(Var::I4(3));
    return pool;
}

// Doubles as the list of covered members: removing a row makes the coverage test below fail unless
// the name is listed there. The args are pool positions and not values, so "videoTrackNumber put
// 0" has {1}, which is LONG 0, and "put 1" has {2}, which is LONG 1.
const Expect kClosedReader[] = {
    {"Status", 300001, kGet, {}, S_OK, VT_I4, 0},
    {"CreateVideoFile", 300003, kMethod, {6}, S_OK, VT_EMPTY, 0},
    {"CloseFile", 300004, kMethod, {}, S_OK, VT_EMPTY, 0},
    {"ReadAudio", 300008, kMethod, {3}, S_OK, VT_UNKNOWN, 0},
    {"ReadAudioSamples", 300009, kMethod, {7}, S_OK, VT_UNKNOWN, 0},
    {"ReadData", 300010, kMethod, {}, S_OK, VT_UNKNOWN, 0},
    {"WriteVideo", 300011, kMethod, {5}, S_OK, VT_EMPTY, 0},
    {"WriteAudio", 300012, kMethod, {5}, S_OK, VT_EMPTY, 0},
    {"WriteData", 300013, kMethod, {5}, S_OK, VT_EMPTY, 0},
    {"SeekEnabled", 300014, kGet, {}, S_OK, VT_BOOL, -1},
    {"SeekMode get", 300015, kGet, {}, S_OK, VT_I4, 0},
    {"SeekMode put", 300015, kPut, {0}, S_OK, VT_EMPTY, 0},
    {"Seek", 300016, kMethod, {3}, S_OK, VT_EMPTY, 0},
    {"SkipVideo", 300017, kMethod, {3}, S_OK, VT_EMPTY, 0},
    {"SkipAudio", 300018, kMethod, {3}, S_OK, VT_EMPTY, 0},
    {"SkipData", 300019, kMethod, {3}, S_OK, VT_EMPTY, 0},
    {"CompressedVideo get", 300020, kGet, {}, S_OK, VT_BOOL, 0},
    {"CompressedAudio get", 300021, kGet, {}, S_OK, VT_BOOL, 0},
    {"CompressedAudio put", 300021, kPut, {4}, S_OK, VT_EMPTY, 0},
    {"CompressedData get", 300022, kGet, {}, S_OK, VT_BOOL, 0},
    {"CompressedData put", 300022, kPut, {4}, S_OK, VT_EMPTY, 0},
    {"videoFormat put", 300023, kPut, {5}, S_OK, VT_EMPTY, 0},
    {"audioFormat get", 300024, kGet, {}, S_OK, VT_UNKNOWN, 0},
    {"audioFormat put", 300024, kPut, {5}, S_OK, VT_EMPTY, 0},
    {"dataFormat get", 300025, kGet, {}, S_OK, VT_UNKNOWN, 0},
    {"dataFormat put", 300025, kPut, {5}, S_OK, VT_EMPTY, 0},
    {"videoCurrentTime", 300026, kGet, {}, S_OK, VT_R8, 0},
    {"audioCurrentTime", 300027, kGet, {}, S_OK, VT_R8, 0},
    {"dataCurrentTime", 300028, kGet, {}, S_OK, VT_R8, 0},
    {"videoDuration", 300029, kGet, {}, S_OK, VT_R8, 0},
    {"audioDuration", 300030, kGet, {}, S_OK, VT_R8, 0},
    {"dataDuration", 300031, kGet, {}, S_FALSE, VT_R8, 0},
    {"videoTracksCount get", 300032, kGet, {}, S_OK, VT_I4, 1},
    {"videoTracksCount put", 300032, kPut, {7}, S_OK, VT_EMPTY, 0},
    {"audioTracksCount get", 300033, kGet, {}, S_OK, VT_I4, 0},
    {"audioTracksCount put", 300033, kPut, {7}, S_OK, VT_EMPTY, 0},
    {"dataTracksCount get", 300034, kGet, {}, S_OK, VT_I4, 0},
    {"dataTracksCount put", 300034, kPut, {7}, S_OK, VT_EMPTY, 0},
    {"videoTrackNumber get", 300035, kGet, {}, S_OK, VT_I4, 0},
    {"videoTrackNumber put 0 closed", 300035, kPut, {1}, S_FALSE, VT_EMPTY, 0},
    {"videoTrackNumber put 1 closed", 300035, kPut, {2}, S_FALSE, VT_EMPTY, 0},
    {"audioTrackNumber get", 300036, kGet, {}, S_OK, VT_I4, -1},
    {"audioTrackNumber put", 300036, kPut, {7}, S_OK, VT_EMPTY, 0},
    {"dataTrackNumber get", 300037, kGet, {}, S_OK, VT_I4, -1},
    {"dataTrackNumber put", 300037, kPut, {7}, S_OK, VT_EMPTY, 0},
    {"availableVideoFormatsCount", 300038, kGet, {}, S_OK, VT_I4, 2},
    {"availableAudioFormatsCount", 300040, kGet, {}, S_OK, VT_I4, 0},
    {"availableAudioFormat", 300041, kGet, {7}, S_OK, VT_UNKNOWN, 0},
    {"availableDataFormatsCount", 300042, kGet, {}, S_OK, VT_I4, 0},
    {"availableDataFormat", 300043, kGet, {7}, S_OK, VT_UNKNOWN, 0},
    {"VideoFrameTrasformFilter", 300044, kGet, {}, S_OK, VT_UNKNOWN, 0},
    {"ExtraData get", 300050, kGet, {}, S_OK, VT_UNKNOWN, 0},
    {"ExtraData put", 300050, kPut, {5}, S_OK, VT_EMPTY, 0},
    {"ExtraDataEnabled get", 300051, kGet, {}, S_OK, VT_BOOL, 0},
    {"ExtraDataEnabled put", 300051, kPut, {4}, S_OK, VT_EMPTY, 0},
};

// Widens a numeric result to double so that one column can hold the expected value; a 32-bit LONG
// fits exactly. Other types give -12345, which no row expects, so a wrong type also fails the
// number check.
double NumberOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_I4:
            return v.lVal;
        case VT_R8:
            return v.dblVal;
        case VT_BOOL:
            // Not normalised to 0 or 1, so VARIANT_TRUE arrives as -1.
            return v.boolVal;
        default:
            return -12345.0;
    }
}

TEST(MemberTableBehaviour, FixedAndPlainMembersOnANewReader) {
    for (const Expect& e : kClosedReader) {
        SCOPED_TRACE(e.member);
        // A new reader for each row keeps a put from changing the answer of a later row, such as
        // SeekMode being set to 7.
        ComPtr<Im2vFile3> reader = NewReader();
        CountedUnknown object;
        std::vector<Var> pool = ArgumentPool(&object);
        // Taken after the pool is built, so that a reference held by the pool's own variant
        // belongs to the baseline and only a change made by the call shows.
        const ULONG refsBefore = object.References();
        std::vector<const Var*> args;
        // These pointers lead into the pool's storage, so the pool must not grow from here until
        // the call is over.
        for (int i : e.args) args.push_back(&pool[i]);

        Call c = Invoke(reader.get(), e.id, e.flags, args);
        EXPECT_EQ(c.hr, e.hr);
        // Separates a null object from no result: an object getter must deliver a VT_UNKNOWN
        // holding null, whereas a put or a plain method leaves VT_EMPTY.
        EXPECT_EQ(c.result.v.vt, e.resultType);
        if (e.resultType == VT_UNKNOWN) {
            EXPECT_EQ(c.result.v.punkVal, nullptr);
        } else if (e.resultType != VT_EMPTY) {
            EXPECT_EQ(NumberOf(c.result.v), e.number);
        }
        // Objects handed to members that do nothing are neither kept nor released.
        EXPECT_EQ(object.References(), refsBefore);
    }
}

TEST(MemberTableBehaviour, EveryRowOfTheTableThatHasAFixedAnswerIsCovered) {
    // The rows above plus the members whose answers depend on a file or on
    // other parts, which have tests of their own.
    const std::vector<std::u16string_view> elsewhere = {u"OpenFile",   u"SetAdditionalParam", u"GetAdditionalParam",
                                                        u"ReadVideo",  u"videoFormat",        u"availableVideoFormat",
                                                        u"Is_m2vFile", u"CompressedVideo",    u"SeekMode"};
    // Walks the real table, so a member added there fails this test until it gets a row above or a
    // name in the list.
    for (const QETReader::MemberEntry& m : QETReader::ReaderMembers()) {
        // This match is by name alone, so CompressedVideo and SeekMode are covered for both get
        // and put. The match against the rows needs id and flags, so a property with both kinds
        // needs two rows.
        bool covered = std::find(elsewhere.begin(), elsewhere.end(), m.name) != elsewhere.end();
        for (const Expect& e : kClosedReader)
            covered = covered || (e.id == m.id && e.flags == static_cast<WORD>(m.kind));
        EXPECT_TRUE(covered) << std::string(m.name.begin(), m.name.end());
    }
}

TEST(MemberTableBehaviour, NullOutPointerWritesNothing) {
    ComPtr<Im2vFile3> reader = NewReader();
    for (const QETReader::MemberEntry& m : QETReader::ReaderMembers()) {
        // Leaves out members with nothing to write, those that need an input argument first, and
        // the two whose answers depend on an open file.
        if (!m.HasResult() || m.InCount() != 0 || m.name == u"ReadVideo" || m.name == u"videoFormat") continue;
        SCOPED_TRACE(std::string(m.name.begin(), m.name.end()));
        // With no inputs, the last parameter is the out pointer. It is passed as a reference
        // variant of the right type whose address is null, so the call gets as far as the member's
        // own null check.
        Var nullOut = Var::Ref(m.params.back().type, nullptr);
        Call c = Invoke(reader.get(), m.id, static_cast<WORD>(m.kind), {&nullOut});
        // The plain 8 of "Invalid argument.", not a failure result.
        const HRESULT expected = (m.id == 300015 || m.id == 300020) ? 8 : E_POINTER;
        if (expected == 8) {
            EXPECT_EQ(c.hr, 8);
        } else {
            // A failing member shows up in two places: Invoke itself returns DISP_E_EXCEPTION, and
            // the member's code travels in the exception record. The 8 is no failure code, so it
            // comes back directly.
            EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
            EXPECT_EQ(c.excep.scode, E_POINTER);
        }
        // Checks that the value is not delivered through the result variant when the caller's own
        // out pointer is null.
        EXPECT_EQ(c.result.v.vt, VT_EMPTY);
    }
}

TEST(MemberTableBehaviour, PutsReadBackAsDocumented) {
    ComPtr<Im2vFile3> reader = NewReader();
    struct Case {
        DISPID id;
        // A function and not a value, so that each variant is built only when its row runs.
        Var (*value)();
        double readBack;
    } cases[] = {
        {300015, [] { return Var::I4(7); }, 7},
        {300015, [] { return Var::I4(-3); }, -3},
        {300020, [] { return Var::Bool(true); }, -1},
        // A VT_BOOL holding 1 is not true: only -1 switches compressed delivery on.
        {300020,
         [] {
             // Var::Bool takes a C++ bool, so the raw 1 has to be stored in the field afterwards.
             Var v = Var::Bool(false);
             v.v.boolVal = 1;
             return v;
         },
         0},
        // An integer is coerced as automation coerces it: any non-zero value becomes true.
        {300020, [] { return Var::I4(1); }, -1},
        {300020, [] { return Var::I2(-1); }, -1},
        {300020, [] { return Var::Bool(false); }, 0},
    };
    // One reader serves all rows, and their order matters. The raw 1 follows a true, so reading 0
    // proves that it switched the mode off; the integer 1 then follows that 0, so reading -1
    // proves that it switched the mode on.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " -> " + std::to_string(c.readBack));
        Var v = c.value();
        EXPECT_EQ(Invoke(reader.get(), c.id, kPut, {&v}).hr, S_OK);
        Call get = Invoke(reader.get(), c.id, kGet);
        EXPECT_EQ(get.hr, S_OK);
        EXPECT_EQ(NumberOf(get.result.v), c.readBack);
    }
}

TEST(MemberTableBehaviour, IsM2vFileOnAMissingFileReportsFileAccessError) {
    ComPtr<Im2vFile3> reader = NewReader();
    Var name = Var::Path("/nonexistent/dir/missing.m2v");
    VARIANT_BOOL answer = 77;
    // Passing the out pointer as a reference lets the test see whether the slot is touched on
    // failure, which the result variant could not show.
    Var result = Var::Ref(VT_BOOL, &answer);
    Call c = Invoke(reader.get(), 307000, kMethod, {&name, &result});
    EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(c.excep.scode, static_cast<HRESULT>(0x80040303u));
    EXPECT_EQ(c.Description(), u"File access error.");
    EXPECT_EQ(answer, 77);  // left unwritten
}

TEST(MemberTableBehaviour, IsM2vFileOnARealStreamAnswersTrue) {
    ComPtr<Im2vFile3> reader = NewReader();
    Var name = Var::Path(qet_test::TestStream("mpeg2_pal_open"));
    // No out argument is passed this time, so the answer comes back in the result variant.
    Call c = Invoke(reader.get(), 307000, kMethod, {&name});
    EXPECT_EQ(c.hr, S_OK);
    EXPECT_EQ(c.result.v.vt, VT_BOOL);
    EXPECT_EQ(c.result.v.boolVal, VARIANT_TRUE);
}

// Needs OpenFile and the delivery chain of the open sequence.
TEST(MemberTableBehaviour, OnAnOpenReader) {
    ComPtr<Im2vFile3> reader = NewReader();
    Var name = Var::Path(qet_test::TestStream("mpeg2_pal_open"));
    Call open = Invoke(reader.get(), 300002, kMethod, {&name});
    // The checks below describe an open file, so the test stops here if opening failed; the stream
    // text then shows the member's own code and not just DISP_E_EXCEPTION.
    ASSERT_EQ(open.hr, S_OK) << "OpenFile: 0x" << std::hex << open.excep.scode;
    EXPECT_EQ(Invoke(reader.get(), 300001, kGet).result.v.lVal, 1);
    Var zero = Var::I4(0), one = Var::I4(1), seconds = Var::R8(2.0);
    EXPECT_EQ(Invoke(reader.get(), 300035, kPut, {&zero}).hr, S_OK);
    // Track 0 is the only one accepted. With a file open it gives S_OK, where the closed reader
    // gives S_FALSE, while track 1 is S_FALSE in both states.
    EXPECT_EQ(Invoke(reader.get(), 300035, kPut, {&one}).hr, S_FALSE);
    // Opening a file changes nothing for audio and data: both reads still succeed with a null
    // object. Only ReadAudio (300008) takes an input, hence the two forms of the call.
    for (DISPID id : {300008, 300010}) {
        Call c = id == 300008 ? Invoke(reader.get(), id, kMethod, {&seconds}) : Invoke(reader.get(), id, kMethod);
        EXPECT_EQ(c.hr, S_OK);
        EXPECT_EQ(c.result.v.vt, VT_UNKNOWN);
        EXPECT_EQ(c.result.v.punkVal, nullptr);
    }
    // Kept until after CloseFile, when the duration is read again and must be exactly equal, not
    // merely close.
    Call duration = Invoke(reader.get(), 300029, kGet);
    EXPECT_GT(duration.result.v.dblVal, 0.0);
    EXPECT_EQ(Invoke(reader.get(), 300004, kMethod).hr, S_OK);
    EXPECT_EQ(Invoke(reader.get(), 300001, kGet).result.v.lVal, 0);
    // The closed file's duration stays readable.
    EXPECT_EQ(Invoke(reader.get(), 300029, kGet).result.v.dblVal, duration.result.v.dblVal);
}

}  // namespace
