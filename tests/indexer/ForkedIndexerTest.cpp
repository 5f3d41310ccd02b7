// An indexer whose scan runs when the process forks: the scan thread goes on
// in the parent alone, and the child, instead of waiting for a thread it does
// not have or scanning the file again, attaches to what the parent publishes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "indexer/CIndexer.h"
#include "tests/indexer/CIndexerTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace NM2VIndexer {
namespace {

class ForkedIndexer : public indexer_test::ShmRootTest {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "ThreadSanitizer ends a child forked from a process with threads";
#endif
        indexer_test::ShmRootTest::SetUp();
    }
};

const char* SourceName(IndexSource source) {
    switch (source) {
        case IndexSource::Scanned:
            return "scanned";
        case IndexSource::Attached:
            return "attached";
        case IndexSource::Restored:
            return "restored";
        case IndexSource::None:
            break;
    }
    return "none";
}

// Waits for the index (a minute at most, which only keeps a hang from
// stalling the suite); then where it came from and what it holds.
std::string AwaitIndex(CIndexer& indexer) {
    for (int i = 0; i < 60000 && !indexer.PollComplete(); ++i) {
        if (indexer.ScanFailure() != QETPlatform::ErrorCode::None) return "failed";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!indexer.IsComplete()) return "incomplete";
    const std::string source = SourceName(indexer.Source());
    return indexer.WithIndex([&](double duration, const SeekTable& seek, const PtsTable& pts, const OffsetTable&) {
        return source + " " + std::to_string(pts.Length()) + " entries, " + std::to_string(seek.Length()) + " slots, " +
               std::to_string(duration) + " ms";
    });
}

TEST_F(ForkedIndexer, AChildForkedDuringTheScanAttachesToTheIndexTheParentPublishes) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const auto pieces = static_cast<std::uint32_t>(std::filesystem::file_size(path) / 8 + 1);
    CIndexer indexer(QETPlatform::Utf8ToUtf16(path), pieces);
    indexer.SetScanPause(100);
    ASSERT_FALSE(indexer.PollComplete()) << "the scan should still run at the fork";

    const qet_test::ForkedOutcome child = qet_test::RunForked([&] { return AwaitIndex(indexer); });
    ASSERT_TRUE(child.ended) << "the child hung or was killed";
    const std::string parent = AwaitIndex(indexer);
    ASSERT_EQ(parent.rfind("scanned ", 0), 0u) << parent;
    EXPECT_EQ(child.output, "attached" + parent.substr(std::string("scanned").size()));
}

}  // namespace
}  // namespace NM2VIndexer
