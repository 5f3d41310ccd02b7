// What the host gets from OpenFile when one OS call of the opening fails: the
// result code and error text for each call of the sequence (the probe's open
// and reads, the scan's, the file reader's, the shared objects'), and that
// afterwards nothing is left behind and the same reader opens the file again.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/reader/FaultTestSupport.h"
#include "tests/support/FailingOsCalls.h"

namespace {

using namespace open_test;
using fault_test::GuardedReader;
using qet_test::FailingOsCalls;
using qet_test::OsFault;
using qet_test::OsOp;

constexpr HRESULT kFileAccess = MakeHResult(0x80040303u);
constexpr HRESULT kFormatUnsupported = MakeHResult(0x80040305u);
constexpr HRESULT kStreamClosed = MakeHResult(0x80040705u);

class OpenFileFault : public OpenFileTest {};

struct Row {
    const char* call;  // the failing call, in the opening's terms
    OsFault fault;
    HRESULT result;
    const char16_t* message;  // the error text, for a failure
};

// The opening of a file nobody has indexed: a look at its head tells whether
// it is a container (open 1); the probe opens the file (open 2) and reads its
// head; the scan thread opens it (open 3) and reads it piece by piece; the
// file reader opens it (open 4) and reads from the start for the format.  The
// status storage's mutex and section are made when the indexer is, the table
// storages' at publication.
//   - A head that cannot be looked at is taken for a bare stream, which the
//     steps after it find out about.
//   - The probe's result is not used: the opening goes on, and the complete
//     index gives the time base.
//   - A scan that cannot open or read the whole file ends the opening with
//     code 3.
//   - A file reader that cannot open the file: code 3.  A failed read is a
//     short read to the file reader's callers, so the format search meets the
//     end of the stream first: code 5.
//   - An interrupted open or read is made again.
//   - Every open, or every read, failing: the scan's is the first that ends
//     the opening (code 3).
//   - Shared objects that cannot be had never fail the opening (the sharing
//     tests say what becomes of the index).
TEST_F(OpenFileFault, EachFailingCallOfTheOpeningGivesItsResultAndLeavesNothingBehind) {
    const std::string path = CopyOf("mpeg2_pal_open");
    UsePieces(path, 3);
    const indexer_test::PlainIndex want = indexer_test::ReferenceIndex(path);
    const Row rows[] = {
        {"container look open", {OsOp::FileOpen, 1, ENOENT, 1, path}, S_OK, nullptr},
        {"container look read", {OsOp::FileRead, 1, EIO, 1, path, 1}, S_OK, nullptr},
        // The file's identity, read next: without it the index is built privately.
        {"identity open", {OsOp::FileOpen, 2, ENOENT, 1, path}, S_OK, nullptr},
        {"identity read", {OsOp::FileRead, 1, EIO, 1, path, 2}, S_OK, nullptr},
        {"probe open", {OsOp::FileOpen, 3, ENOENT, 1, path}, S_OK, nullptr},
        {"probe first read", {OsOp::FileRead, 1, EIO, 1, path, 3}, S_OK, nullptr},
        {"scan open", {OsOp::FileOpen, 4, ENOENT, 1, path}, kFileAccess, u"File access error."},
        {"scan open interrupted", {OsOp::FileOpen, 4, EINTR, 1, path}, S_OK, nullptr},
        {"scan first read", {OsOp::FileRead, 1, EIO, 1, path, 4}, kFileAccess, u"File access error."},
        {"scan second piece", {OsOp::FileRead, 2, EIO, 1, path, 4}, kFileAccess, u"File access error."},
        {"scan read interrupted", {OsOp::FileRead, 1, EINTR, 1, path, 4}, S_OK, nullptr},
        {"file reader open", {OsOp::FileOpen, 5, EMFILE, 1, path}, kFileAccess, u"File access error."},
        {"file reader open refused", {OsOp::FileOpen, 5, EACCES, 1, path}, kFileAccess, u"File access error."},
        // The file reader reads the file's head first, to tell later whether
        // the file became another one.
        {"file reader head read", {OsOp::FileRead, 1, EIO, 1, path, 5}, kFileAccess, u"File access error."},
        {"file reader first read",
         {OsOp::FileRead, 2, EIO, 1, path, 5},
         kFormatUnsupported,
         u"Video format unsupported."},
        {"every open", {OsOp::FileOpen, 1, EACCES, 0, path}, kFileAccess, u"File access error."},
        {"every read", {OsOp::FileRead, 1, EIO, 0, path}, kFileAccess, u"File access error."},
        {"status mutex open", {OsOp::MutexOpen, 1, EMFILE, 1, "qet_mutex3_"}, S_OK, nullptr},
        {"status mutex map", {OsOp::MutexMap, 1, ENOMEM, 1, "qet_mutex3_"}, S_OK, nullptr},
        {"status section open", {OsOp::SectionOpen, 1, ENFILE, 1, "qet_storage3_"}, S_OK, nullptr},
        {"status section map", {OsOp::SectionMap, 1, ENOMEM, 1, "qet_storage3_"}, S_OK, nullptr},
        {"seek table mutex open", {OsOp::MutexOpen, 1, EMFILE, 1, "qet_mutex1_"}, S_OK, nullptr},
        {"PTS table section open", {OsOp::SectionOpen, 1, ENOSPC, 1, "qet_storage4_"}, S_OK, nullptr},
        {"offset table section map", {OsOp::SectionMap, 1, ENOMEM, 1, "qet_storage5_"}, S_OK, nullptr},
    };

    // A first opening and closing makes whatever the process keeps for good.
    {
        GuardedReader warm;
        ASSERT_EQ(Open(warm.reader, path), S_OK);
    }
    const std::size_t descriptors = fault_test::OpenDescriptors();

    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        {
            GuardedReader r;
            FailingOsCalls calls(row.fault);
            HRESULT hr;
            {
                QETPlatform::ScopedOsCalls use(calls);
                reader_test::ClearError();
                hr = Open(r.reader, path);
            }
            if (row.fault.times == 0) {
                EXPECT_GE(calls.Failed(), 1) << "the call never came";
            } else {
                EXPECT_EQ(calls.Failed(), row.fault.times) << "the call never came";
            }
            EXPECT_EQ(hr, row.result);
            if (row.message) {
                EXPECT_EQ(reader_test::TakeError().description, row.message);
                EXPECT_EQ(StatusOf(r.reader), 0);
                EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_NONE);
            } else {
                EXPECT_EQ(StatusOf(r.reader), 1);
                EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
                EXPECT_EQ(EntryCountOf(r.reader), static_cast<LONG>(want.pts.Length()));
                EXPECT_EQ(DurationOf(r.reader), want.duration);
                EXPECT_EQ(fault_test::TimeBaseOf(r.reader), want.pts[0]);
            }
            // The same reader, with the calls working again: a whole new
            // opening (what the failed one left is claimed and built again).
            EXPECT_EQ(Open(r.reader, path), S_OK);
            EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
            EXPECT_EQ(EntryCountOf(r.reader), static_cast<LONG>(want.pts.Length()));
        }
        EXPECT_EQ(fault_test::OpenDescriptors(), descriptors);
        const std::vector<std::string> left = ScopeObjects();
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// The stream recognition opens the file once and reads its head once: a
// file that cannot be opened is code 3; a failed read counts as nothing
// read, which is fewer than 8 bytes: code 24.  Result is written only on
// success.
TEST_F(OpenFileFault, EachFailingCallOfTheRecognitionGivesItsResult) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const Row rows[] = {
        {"open", {OsOp::FileOpen, 1, EACCES, 1, path}, kFileAccess, u"File access error."},
        {"open interrupted", {OsOp::FileOpen, 1, EINTR, 1, path}, S_OK, nullptr},
        {"read", {OsOp::FileRead, 1, EIO, 1, path}, kStreamClosed, u"The stream is closed or unavailable."},
        {"read interrupted", {OsOp::FileRead, 1, EINTR, 1, path}, S_OK, nullptr},
    };
    auto reader = reader_test::NewReader();
    ComBstr name(QETPlatform::Utf8ToUtf16(path));
    const std::size_t descriptors = fault_test::OpenDescriptors();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        FailingOsCalls calls(row.fault);
        VARIANT_BOOL result = 7;
        HRESULT hr;
        {
            QETPlatform::ScopedOsCalls use(calls);
            reader_test::ClearError();
            hr = reader->Is_m2vFile(name.get(), &result);
        }
        EXPECT_EQ(calls.Failed(), 1) << "the call never came";
        EXPECT_EQ(hr, row.result);
        if (row.message) {
            EXPECT_EQ(reader_test::TakeError().description, row.message);
            EXPECT_EQ(result, 7);
        } else {
            EXPECT_EQ(result, VARIANT_TRUE);
        }
        EXPECT_EQ(fault_test::OpenDescriptors(), descriptors);
    }
}

}  // namespace
