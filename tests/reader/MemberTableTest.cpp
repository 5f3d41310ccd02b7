// The member table itself: every member of the two interfaces in function-
// table order, with the documented dispatch ids, names, kinds, parameter
// types and lock rules, and each row's thunk calling the C++ member in its
// own slot.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reader/MemberTable.h"

namespace {

using QETReader::LockRule;
using QETReader::MemberEntry;
using QETReader::MemberKind;
using QETReader::ParamDirection;

// Shortens the rows below. M also fills the kind column of lookups that should find nothing, where
// it is not checked.
constexpr MemberKind M = MemberKind::Method;
constexpr MemberKind G = MemberKind::PropertyGet;
constexpr MemberKind P = MemberKind::PropertyPut;

// Parameter types, one letter each: i LONG, d DOUBLE, b VARIANT_BOOL, s BSTR,
// u IUnknown*, v VARIANT; upper case for an out pointer to that type.
struct Row {
    // Not unique: a property that can be read and written has two rows with the same id, told
    // apart by kind.
    DISPID id;
    const char16_t* name;
    MemberKind kind;
    // In declaration order, so "iU" is a LONG passed in followed by an object handed out, and an
    // empty string means no parameters.
    const char* params;
};

// Written from the interface's documentation, not from the table.
const Row kExpected[] = {
    {300001, u"Status", G, "I"},
    {300002, u"OpenFile", M, "s"},
    {300003, u"CreateVideoFile", M, "s"},
    {300004, u"CloseFile", M, ""},
    {300005, u"SetAdditionalParam", M, "sv"},
    {300006, u"GetAdditionalParam", M, "sV"},
    {300007, u"ReadVideo", M, "U"},
    {300008, u"ReadAudio", M, "dU"},
    {300009, u"ReadAudioSamples", M, "iU"},
    {300010, u"ReadData", M, "U"},
    {300011, u"WriteVideo", M, "u"},
    {300012, u"WriteAudio", M, "u"},
    {300013, u"WriteData", M, "u"},
    {300014, u"SeekEnabled", G, "B"},
    {300015, u"SeekMode", G, "I"},
    {300015, u"SeekMode", P, "i"},
    {300016, u"Seek", M, "d"},
    {300017, u"SkipVideo", M, "d"},
    {300018, u"SkipAudio", M, "d"},
    {300019, u"SkipData", M, "d"},
    {300020, u"CompressedVideo", G, "B"},
    {300020, u"CompressedVideo", P, "b"},
    {300021, u"CompressedAudio", G, "B"},
    {300021, u"CompressedAudio", P, "b"},
    {300022, u"CompressedData", G, "B"},
    {300022, u"CompressedData", P, "b"},
    {300023, u"videoFormat", G, "U"},
    {300023, u"videoFormat", P, "u"},
    {300024, u"audioFormat", G, "U"},
    {300024, u"audioFormat", P, "u"},
    {300025, u"dataFormat", G, "U"},
    {300025, u"dataFormat", P, "u"},
    {300026, u"videoCurrentTime", G, "D"},
    {300027, u"audioCurrentTime", G, "D"},
    {300028, u"dataCurrentTime", G, "D"},
    {300029, u"videoDuration", G, "D"},
    {300030, u"audioDuration", G, "D"},
    {300031, u"dataDuration", G, "D"},
    {300032, u"videoTracksCount", G, "I"},
    {300032, u"videoTracksCount", P, "i"},
    {300033, u"audioTracksCount", G, "I"},
    {300033, u"audioTracksCount", P, "i"},
    {300034, u"dataTracksCount", G, "I"},
    {300034, u"dataTracksCount", P, "i"},
    {300035, u"videoTrackNumber", G, "I"},
    {300035, u"videoTrackNumber", P, "i"},
    {300036, u"audioTrackNumber", G, "I"},
    {300036, u"audioTrackNumber", P, "i"},
    {300037, u"dataTrackNumber", G, "I"},
    {300037, u"dataTrackNumber", P, "i"},
    {300038, u"availableVideoFormatsCount", G, "I"},
    {300039, u"availableVideoFormat", G, "iU"},
    {300040, u"availableAudioFormatsCount", G, "I"},
    {300041, u"availableAudioFormat", G, "iU"},
    {300042, u"availableDataFormatsCount", G, "I"},
    {300043, u"availableDataFormat", G, "iU"},
    {300044, u"VideoFrameTrasformFilter", G, "U"},
    {300050, u"ExtraData", G, "U"},
    {300050, u"ExtraData", P, "u"},
    {300051, u"ExtraDataEnabled", G, "B"},
    {300051, u"ExtraDataEnabled", P, "b"},
    {307000, u"Is_m2vFile", M, "sB"},
};

// Turns a parameter into the letter code used in kExpected. A type without a letter becomes '?',
// or the character 63 - 32 = 31 for an out pointer; neither occurs in kExpected, so the comparison
// fails instead of passing unnoticed.
char Letter(const QETReader::ParamInfo& p) {
    char c = '?';
    switch (p.type) {
        case VT_I4:
            c = 'i';
            break;
        case VT_R8:
            c = 'd';
            break;
        case VT_BOOL:
            c = 'b';
            break;
        case VT_BSTR:
            c = 's';
            break;
        case VT_UNKNOWN:
            c = 'u';
            break;
        case VT_VARIANT:
            c = 'v';
            break;
        default:
            break;
    }
    // Moves the letter to upper case for an out pointer: 'b' - 'a' + 'A' is 'B'. Only Out does
    // this, so an InOut parameter would keep its lower-case letter.
    return p.direction == ParamDirection::Out ? static_cast<char>(c - 'a' + 'A') : c;
}

// Joins the letters in parameter order, so one string comparison checks the number, types and
// directions of the parameters together.
std::string Letters(const MemberEntry& e) {
    std::string s;
    for (const auto& p : e.params) s += Letter(p);
    return s;
}

// Copies each 16-bit unit into one char, which is correct only for ASCII text such as the member
// names; used for trace output.
std::string Utf8(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(MemberTable, ListsEveryMemberInInterfaceOrder) {
    auto members = QETReader::ReaderMembers();
    // Must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(members.size(), std::size(kExpected));
    // Position decides the slot: the first row, Status, is slot 7, and the last of the 62 rows is
    // slot 7 + 61 = 68. A row inserted or moved shifts the expected slot of the rows behind it.
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(Utf8(kExpected[i].name));
        EXPECT_EQ(members[i].id, kExpected[i].id);
        EXPECT_EQ(members[i].name, std::u16string_view(kExpected[i].name));
        EXPECT_EQ(members[i].kind, kExpected[i].kind);
        EXPECT_EQ(Letters(members[i]), kExpected[i].params);
        // After IUnknown's three and IDispatch's four methods.
        EXPECT_EQ(members[i].slot, 7 + i);
        EXPECT_NE(members[i].call, nullptr);
    }
    // The family interface is the same rows without Is_m2vFile.
    auto base = QETReader::TemplateMembers();
    ASSERT_EQ(base.size(), members.size() - 1);
    // Equal addresses mean that both lists are views of one array, the shorter one stopping a row
    // early. This works only while Is_m2vFile stays last.
    EXPECT_EQ(base.data(), members.data());
    EXPECT_EQ(members.back().name, u"Is_m2vFile");
}

TEST(MemberTable, OnlyWriteAudioWriteDataAndTheVideoTracksCountPutAreLockFree) {
    // The kind is kept along with the name because only the put of videoTracksCount is lock-free;
    // its getter takes the lock. Entries are collected in table order, so the expected list must
    // have that order too.
    std::vector<std::pair<std::u16string_view, MemberKind>> lockFree;
    for (const MemberEntry& e : QETReader::ReaderMembers())
        if (e.lock == LockRule::None) lockFree.emplace_back(e.name, e.kind);
    const std::vector<std::pair<std::u16string_view, MemberKind>> expected = {
        {u"WriteAudio", M}, {u"WriteData", M}, {u"videoTracksCount", P}};
    EXPECT_EQ(lockFree, expected);
}

TEST(MemberTable, FindsByIdAndDispatchFlags) {
    auto members = QETReader::ReaderMembers();
    struct Case {
        DISPID id;
        WORD flags;
        const char16_t* name;  // null: no member answers
        // Read only when a name is given.
        MemberKind kind;
    } cases[] = {
        {300015, DISPATCH_PROPERTYGET, u"SeekMode", G},
        {300015, DISPATCH_PROPERTYPUT, u"SeekMode", P},
        {300015, DISPATCH_PROPERTYPUTREF, u"SeekMode", P},
        {300015, DISPATCH_METHOD | DISPATCH_PROPERTYGET, u"SeekMode", G},
        {300015, DISPATCH_METHOD, nullptr, M},
        {300002, DISPATCH_METHOD, u"OpenFile", M},
        {300002, DISPATCH_METHOD | DISPATCH_PROPERTYGET, u"OpenFile", M},
        {300002, DISPATCH_PROPERTYGET, nullptr, M},
        {300029, DISPATCH_PROPERTYPUT, nullptr, M},  // videoDuration is read-only
        {300045, DISPATCH_PROPERTYGET, nullptr, M},  // a gap in the numbering
        {1, DISPATCH_METHOD, nullptr, M},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " flags " + std::to_string(c.flags));
        // A row matches when the flags include its kind, and a put by reference counts as a put.
        // With METHOD and PROPERTYGET combined, 300015 finds the SeekMode getter and 300002 finds
        // the OpenFile method, while METHOD alone finds nothing for 300015.
        const MemberEntry* e = QETReader::FindMember(members, c.id, c.flags);
        if (!c.name) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name, std::u16string_view(c.name));
        EXPECT_EQ(e->kind, c.kind);
    }
}

TEST(MemberTable, NamesCompareWithoutRegardToCase) {
    auto members = QETReader::ReaderMembers();
    for (const char16_t* spelling : {u"videoduration", u"VIDEODURATION", u"VideoDuration"}) {
        const MemberEntry* e = QETReader::FindMemberByName(members, spelling);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->id, 300029);
    }
    // One letter too many must not match, so the whole name is compared and not just its
    // beginning. An empty name finds nothing either.
    EXPECT_EQ(QETReader::FindMemberByName(members, u"videoDurations"), nullptr);
    EXPECT_EQ(QETReader::FindMemberByName(members, u""), nullptr);
}

TEST(MemberTable, EventInterfaceHasProcessVideoFile) {
    auto events = QETReader::EventMembers();
    // The checks below index the first entry and then its three parameters, so both sizes are
    // asserted before use.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 1);
    EXPECT_EQ(events[0].name, u"ProcessVideoFile");
    ASSERT_EQ(events[0].params.size(), 3u);
    EXPECT_EQ(events[0].params[0].name, u"ID");
    EXPECT_EQ(events[0].params[0].type, VT_I4);
    EXPECT_EQ(events[0].params[1].name, u"Percent");
    EXPECT_EQ(events[0].params[1].type, VT_I4);
    EXPECT_EQ(events[0].params[2].name, u"Cancel");
    EXPECT_EQ(events[0].params[2].type, VT_I2);
    // Cancel goes both ways, unlike the out pointers of the reader's getters: the sink is handed a
    // value and may change it.
    EXPECT_EQ(events[0].params[2].direction, ParamDirection::InOut);
}

#if defined(__x86_64__) || defined(__aarch64__)
// An object whose function table records which slot was called.  The
// recording functions ignore the member's arguments, which these calling
// conventions allow.
struct SlotRecorder {
    // Must stay the first field: a call through an interface pointer takes the function table's
    // address from the start of the object.
    void** vtable;
    int lastSlot;
};

// One function is made for each slot number, so the function that runs knows its own position. It
// reports that twice, in lastSlot and in its result: slot 7 returns 0x107.
template <int N>
HRESULT RecordSlot(SlotRecorder* self) {
    self->lastSlot = N;
    return 0x100 + N;
}

template <int... N>
void** RecordingTable(std::integer_sequence<int, N...>) {
    // Static so that the table outlives the call that returns it. The pack expands in order, which
    // puts RecordSlot<N> at index N.
    static void* table[] = {reinterpret_cast<void*>(&RecordSlot<N>)...};
    return table;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer builds check the dynamic type of every member call
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

TEST(MemberTable, EachThunkCallsTheMemberInItsSlot) {
    if (kSanitized) GTEST_SKIP() << "calls a recording function table, which type checks reject";
    // Fills slots 0 to 79, more than the highest slot in use, 68. The count must stay above the
    // highest slot, or a thunk would read past the end of the table.
    SlotRecorder recorder{RecordingTable(std::make_integer_sequence<int, 80>()), -1};
    auto* self = reinterpret_cast<IQETVideoFileTemplate*>(&recorder);
    for (const MemberEntry& e : QETReader::ReaderMembers()) {
        SCOPED_TRACE(Utf8(e.name));
        // Sized once and never grown, because args keeps pointers to its elements.
        std::vector<VARIANT> values(e.params.size());
        std::vector<VARIANT*> args;
        // Gives each out parameter a place of its own, chosen by parameter index, so a member may
        // have at most eight parameters here.
        LONGLONG storage[8] = {};
        for (std::size_t k = 0; k < e.params.size(); ++k) {
            VariantInit(&values[k]);
            // Inputs stay VT_EMPTY, which is enough because the recording functions never look at
            // their arguments. Out parameters become references to real storage.
            if (e.params[k].direction != ParamDirection::In) {
                values[k].vt = static_cast<VARTYPE>(VT_BYREF | e.params[k].type);
                values[k].byref = &storage[k];
            }
            args.push_back(&values[k]);
        }
        // Cleared for each row, so a thunk that calls nothing cannot pass on the slot left by the
        // row before it.
        recorder.lastSlot = -1;
        HRESULT hr = e.call(self, args.data());
        EXPECT_EQ(recorder.lastSlot, static_cast<int>(e.slot));
        EXPECT_EQ(hr, static_cast<HRESULT>(0x100 + e.slot));  // the member's result comes back unchanged
    }
}
#endif

}  // namespace
