// An exception inside the scan thread ends the scan as a failure that the
// opening can report, instead of ending the process.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <stdexcept>

#include "indexer/CIndexer.h"
#include "storage/IndexPublication.h"
#include "tests/indexer/CIndexerTestSupport.h"

namespace NM2VIndexer {
namespace {

using namespace std::chrono_literals;
using QETStorage::PublishStepHook;
using QETStorage::SetPublishStepHookForTesting;

// Ignores its argument, so the first publication step that calls the hook throws. A std::bad_alloc
// is expected to surface as ErrorCode::Memory, while the std::runtime_error below must end up as
// Unexpected.
void ThrowBadAlloc(int) { throw std::bad_alloc(); }
void ThrowOther(int) { throw std::runtime_error("publication step"); }

struct Row {
    const char* name;
    PublishStepHook hook;
    QETPlatform::ErrorCode want;
};

const Row kRows[] = {
    {"bad_alloc", ThrowBadAlloc, QETPlatform::ErrorCode::Memory},
    {"other", ThrowOther, QETPlatform::ErrorCode::Unexpected},
};

class ScanThreadGuard : public indexer_test::ShmRootTest {
protected:
    // The hook is set through a free function and so outlives the fixture. A failed ASSERT returns
    // from the test body before the loop's own reset, and without this one the hook would still
    // throw in later tests.
    void TearDown() override {
        SetPublishStepHookForTesting(nullptr);
        indexer_test::ShmRootTest::TearDown();
    }
};

TEST_F(ScanThreadGuard, AnExceptionBecomesTheScanFailure) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string path = CopyOf("mpeg1_cif");
        // Must be in place before AttachOrStart, which starts the scan that runs into it.
        SetPublishStepHookForTesting(row.hook);
        CIndexer indexer(QETPlatform::Utf8ToUtf16(path));
        indexer.SetScanPause(0);
        ASSERT_EQ(indexer.AttachOrStart(), IndexLook::Building);
        ASSERT_TRUE(indexer.WaitForScanOutcome(60s));
        EXPECT_EQ(indexer.ScanFailure(), row.want);
        SetPublishStepHookForTesting(nullptr);
    }
}

}  // namespace
}  // namespace NM2VIndexer
