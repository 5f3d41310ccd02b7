// Pieces shared by the tests that open files with an OS call made to fail
// (tests/support/FailingOsCalls.h): a reader whose sink gives up a polling
// that never ends, the sharing it reports, and the descriptors this process
// holds.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/reader/OpenFileTestSupport.h"
#include "tests/support/OpenDescriptors.h"

namespace fault_test {

constexpr HRESULT kCancelled = MakeHResult(0x8004030Eu);

// A reader with a sink that cancels after 50 polls: an opening that would
// wait for ever ends as "File Open is cancelled" instead.
struct GuardedReader {
    reader_test::PlainSink sink;
    ComPtr<Im2vFile3> reader = reader_test::NewReader();
    DWORD cookie = 0;

    GuardedReader() {
        sink.onCall = [this](SHORT* cancel) {
            if (sink.calls.size() > 50) *cancel = -1;
            return S_OK;
        };
        EXPECT_EQ(reader_test::EventsPoint(reader)->Advise(&sink, &cookie), S_OK);
    }
    ~GuardedReader() {
        if (!reader) return;
        reader->CloseFile();
        reader_test::EventsPoint(reader)->Unadvise(cookie);
    }
    GuardedReader(const GuardedReader&) = delete;
    GuardedReader& operator=(const GuardedReader&) = delete;
};

struct SharingSeen {
    LONG state = -1;
    std::string reason;
};

inline SharingSeen SharingOf(const ComPtr<Im2vFile3>& reader) {
    SharingSeen seen;
    LONG pid = 0, stalled = 0;
    EXPECT_EQ(open_test::Inspect(reader)->get_Sharing(&seen.state, &pid, &stalled), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(open_test::Inspect(reader)->get_SharingReason(&text), S_OK);
    if (text) seen.reason = QETPlatform::Utf16ToUtf8(std::u16string(text, SysStringLen(text)));
    SysFreeString(text);
    return seen;
}

inline double TimeBaseOf(const ComPtr<Im2vFile3>& reader) {
    DOUBLE timeBase = -1;
    EXPECT_EQ(open_test::Inspect(reader)->get_TimeBase(&timeBase), S_OK);
    return timeBase;
}

using qet_test::OpenDescriptors;

}  // namespace fault_test
