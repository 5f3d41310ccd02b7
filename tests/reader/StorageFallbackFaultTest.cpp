// What becomes of the index when one of its shared objects cannot be had: the
// builder's and the attacher's fallbacks, per failing call, as the reader's
// sharing inspection and index source show them.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/reader/FaultTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FailingOsCalls.h"

namespace {

using namespace open_test;
using fault_test::GuardedReader;
using fault_test::SharingOf;
using qet_test::FailingOsCalls;
using qet_test::OsFault;
using qet_test::OsOp;

constexpr const char* kNoStatus = "the status section cannot be made";

class StorageFallbackFault : public OpenFileTest {};

struct Row {
    const char* call;
    OsFault fault;
    LONG sharing;        // what the faulted reader reports
    const char* reason;  // its reason when private
    LONG source;         // where its index came from
    LONG nextSource;     // builder table: a second reader opening afterwards
};

// The builder, alone with a file nobody indexed: without its status storage
// (mutex or section) it cannot share, so it builds privately and publishes
// nothing; a second reader then finds no index and builds its own.  A table
// storage that cannot be made at publication is skipped and the record still
// written: the builder keeps its index, and a second reader finds the table
// lost (never written), gives the record up and builds the index again.  The
// picture numbers ride along with the tables but are not part of the index
// the record describes: without them the second reader attaches.
TEST_F(StorageFallbackFault, TheBuildersStoragesThatCannotBeHad) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const indexer_test::PlainIndex want = indexer_test::ReferenceIndex(path);
    const Row rows[] = {
        {"status mutex open",
         {OsOp::MutexOpen, 1, EMFILE, 1, "qet_mutex3_"},
         QET_SHARE_PRIVATE,
         kNoStatus,
         QET_INDEX_SCANNED,
         QET_INDEX_SCANNED},
        {"status mutex map",
         {OsOp::MutexMap, 1, ENOMEM, 1, "qet_mutex3_"},
         QET_SHARE_PRIVATE,
         kNoStatus,
         QET_INDEX_SCANNED,
         QET_INDEX_SCANNED},
        {"status section open",
         {OsOp::SectionOpen, 1, ENFILE, 1, "qet_storage3_"},
         QET_SHARE_PRIVATE,
         kNoStatus,
         QET_INDEX_SCANNED,
         QET_INDEX_SCANNED},
        {"status section map",
         {OsOp::SectionMap, 1, ENOMEM, 1, "qet_storage3_"},
         QET_SHARE_PRIVATE,
         kNoStatus,
         QET_INDEX_SCANNED,
         QET_INDEX_SCANNED},
        {"seek table section open",
         {OsOp::SectionOpen, 1, ENOSPC, 1, "qet_storage1_"},
         QET_SHARE_SHARED,
         "",
         QET_INDEX_SCANNED,
         QET_INDEX_SCANNED},
        {"seek table mutex open",
         {OsOp::MutexOpen, 1, EMFILE, 1, "qet_mutex1_"},
         QET_SHARE_SHARED,
         "",
         QET_INDEX_SCANNED,
         QET_INDEX_SCANNED},
        {"PTS table section map",
         {OsOp::SectionMap, 1, ENOMEM, 1, "qet_storage4_"},
         QET_SHARE_SHARED,
         "",
         QET_INDEX_SCANNED,
         QET_INDEX_SCANNED},
        {"offset table mutex map",
         {OsOp::MutexMap, 1, ENOMEM, 1, "qet_mutex5_"},
         QET_SHARE_SHARED,
         "",
         QET_INDEX_SCANNED,
         QET_INDEX_SCANNED},
        {"picture numbers section open",
         {OsOp::SectionOpen, 1, EMFILE, 1, "qet_storage6_"},
         QET_SHARE_SHARED,
         "",
         QET_INDEX_SCANNED,
         QET_INDEX_ATTACHED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        {
            GuardedReader builder;
            FailingOsCalls calls(row.fault);
            {
                QETPlatform::ScopedOsCalls use(calls);
                ASSERT_EQ(Open(builder.reader, path), S_OK);
            }
            EXPECT_EQ(calls.Failed(), 1) << "the call never came";
            const fault_test::SharingSeen seen = SharingOf(builder.reader);
            EXPECT_EQ(seen.state, row.sharing);
            EXPECT_EQ(seen.reason, row.reason);
            EXPECT_EQ(IndexSourceOf(builder.reader), row.source);
            EXPECT_EQ(EntryCountOf(builder.reader), static_cast<LONG>(want.pts.Length()));

            GuardedReader next;
            ASSERT_EQ(Open(next.reader, path), S_OK);
            EXPECT_EQ(IndexSourceOf(next.reader), row.nextSource);
            EXPECT_EQ(SharingOf(next.reader).state, QET_SHARE_SHARED);
            EXPECT_EQ(EntryCountOf(next.reader), static_cast<LONG>(want.pts.Length()));
            EXPECT_EQ(DurationOf(next.reader), want.duration);
        }
        const std::vector<std::string> left = ScopeObjects();
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// The attacher, opening a file whose index another process published and
// still holds: without its status storage it builds privately, as above.  A
// table storage that cannot be had makes that attachment fail, and the next
// poll attaches again; one that can never be had (every call failing) ends
// the attempts after a few polls with a private build rather than polling for
// ever.  The publisher's index is left as it was throughout.
TEST_F(StorageFallbackFault, TheAttachersStoragesThatCannotBeHad) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const indexer_test::PlainIndex want = indexer_test::ReferenceIndex(path);
    constexpr const char* kNoTables = "the shared index tables cannot be opened";
    const Row rows[] = {
        {"status mutex open",
         {OsOp::MutexOpen, 1, EMFILE, 1, "qet_mutex3_"},
         QET_SHARE_PRIVATE,
         kNoStatus,
         QET_INDEX_SCANNED,
         QET_INDEX_ATTACHED},
        {"status section open",
         {OsOp::SectionOpen, 1, ENFILE, 1, "qet_storage3_"},
         QET_SHARE_PRIVATE,
         kNoStatus,
         QET_INDEX_SCANNED,
         QET_INDEX_ATTACHED},
        {"status section map",
         {OsOp::SectionMap, 1, ENOMEM, 1, "qet_storage3_"},
         QET_SHARE_PRIVATE,
         kNoStatus,
         QET_INDEX_SCANNED,
         QET_INDEX_ATTACHED},
        {"seek table mutex open",
         {OsOp::MutexOpen, 1, EMFILE, 1, "qet_mutex1_"},
         QET_SHARE_SHARED,
         "",
         QET_INDEX_ATTACHED,
         QET_INDEX_ATTACHED},
        {"PTS table section open",
         {OsOp::SectionOpen, 1, ENFILE, 1, "qet_storage4_"},
         QET_SHARE_SHARED,
         "",
         QET_INDEX_ATTACHED,
         QET_INDEX_ATTACHED},
        {"offset table section map",
         {OsOp::SectionMap, 1, ENOMEM, 1, "qet_storage5_"},
         QET_SHARE_SHARED,
         "",
         QET_INDEX_ATTACHED,
         QET_INDEX_ATTACHED},
        {"every seek table section open",
         {OsOp::SectionOpen, 1, EMFILE, 0, "qet_storage1_"},
         QET_SHARE_PRIVATE,
         kNoTables,
         QET_INDEX_SCANNED,
         QET_INDEX_ATTACHED},
        {"every offset table mutex map",
         {OsOp::MutexMap, 1, ENOMEM, 0, "qet_mutex5_"},
         QET_SHARE_PRIVATE,
         kNoTables,
         QET_INDEX_SCANNED,
         QET_INDEX_ATTACHED},
    };
    qet_test::ChildProcess publisher(
        {qet_test::HelperProgram("indexer_open"), Root(), path, std::to_string(std::filesystem::file_size(path))});
    ASSERT_TRUE(publisher.Started());
    const auto opened = publisher.ReadUntil("open ");
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->substr(0, 16), "open 0x00000000 ") << *opened;
    const std::size_t descriptors = fault_test::OpenDescriptors();

    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        {
            GuardedReader attacher;
            FailingOsCalls calls(row.fault);
            {
                QETPlatform::ScopedOsCalls use(calls);
                ASSERT_EQ(Open(attacher.reader, path), S_OK);
            }
            EXPECT_GE(calls.Failed(), 1) << "the call never came";
            const fault_test::SharingSeen seen = SharingOf(attacher.reader);
            EXPECT_EQ(seen.state, row.sharing);
            EXPECT_EQ(seen.reason, row.reason);
            EXPECT_EQ(IndexSourceOf(attacher.reader), row.source);
            EXPECT_EQ(EntryCountOf(attacher.reader), static_cast<LONG>(want.pts.Length()));
            EXPECT_EQ(DurationOf(attacher.reader), want.duration);
        }
        EXPECT_EQ(fault_test::OpenDescriptors(), descriptors);
        // The published index is still there for a reader whose calls work.
        GuardedReader next;
        ASSERT_EQ(Open(next.reader, path), S_OK);
        EXPECT_EQ(IndexSourceOf(next.reader), row.nextSource);
    }
    EXPECT_EQ(publisher.Wait(), 0);
}

}  // namespace
