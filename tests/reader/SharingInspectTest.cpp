// IQETm2vIndexInspect on sharing: a reader that cannot use the user's shared
// index still opens, privately, and says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/reader/OpenFileTestSupport.h"

namespace {

using namespace open_test;

class SharingInspect : public OpenFileTest {};

// A null string becomes "<null>", so a test can tell "no reason given" from an empty reason. The
// caller owns the BSTR and frees it; SysFreeString accepts null.
std::string ReasonOf(const ComPtr<Im2vFile3>& reader) {
    BSTR text = nullptr;
    EXPECT_EQ(Inspect(reader)->get_SharingReason(&text), S_OK);
    std::string reason = text ? QETPlatform::Utf16ToUtf8(std::u16string(text, SysStringLen(text))) : "<null>";
    SysFreeString(text);
    return reason;
}

LONG StateOf(const ComPtr<Im2vFile3>& reader) {
    // The process id and the stalled value are fetched only because the call returns all three
    // together.
    LONG state = -1, pid = -1, stalled = -1;
    EXPECT_EQ(Inspect(reader)->get_Sharing(&state, &pid, &stalled), S_OK);
    return state;
}

TEST_F(SharingInspect, ASharedOpeningHasNoReason) {
    const std::string path = CopyOf("mpeg1_cif");
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    EXPECT_EQ(StateOf(reader), QET_SHARE_SHARED);
    EXPECT_EQ(ReasonOf(reader), "<null>");
}

TEST_F(SharingInspect, AScopeDirectoryOfAnotherUserMakesAPrivateOpeningThatSaysWhose) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    const std::string path = CopyOf("mpeg1_cif");
    const std::string scope = QETPlatform::UserScope::DirectoryPath();
    // Has to come before the first opening: mkdir fails if the scope directory already exists, and
    // a reader that found none could make one of its own.
    ASSERT_EQ(::mkdir(scope.c_str(), 0700), 0);
    ASSERT_EQ(::chown(scope.c_str(), 4242, 4242), 0);
    auto reader = reader_test::NewReader();
    ASSERT_EQ(Open(reader, path), S_OK);
    EXPECT_EQ(IndexSourceOf(reader), QET_INDEX_SCANNED);
    EXPECT_EQ(StateOf(reader), QET_SHARE_PRIVATE);
    // The uid is the one set by chown above, so the reason must come from the directory's actual
    // owner.
    EXPECT_EQ(ReasonOf(reader), "directory " + scope + " owned by uid 4242");
}

}  // namespace
