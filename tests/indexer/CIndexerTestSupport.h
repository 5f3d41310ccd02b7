// Shared pieces of the indexer and open-sequence tests: a private shared-memory
// root and private copies of test streams per test (so that no two tests, nor
// two test programs running at once, meet each other's shared index), the
// index that a plain whole-file scan gives, and a look at this process's
// threads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "indexer/FileScanner.h"
#include "indexer/FinalizeIndex.h"
#include "platform/File.h"
#include "platform/UserScope.h"
#include "tests/support/ShmRootTest.h"
#include "tests/support/TestStreams.h"

namespace indexer_test {

// A private shared-memory root and a private directory for the test's files.
class ShmRootTest : public qet_test::ShmRootTest {
protected:
    void SetUp() override {
        qet_test::ShmRootTest::SetUp();
        dir_ = qet_test::TempDir();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        qet_test::ShmRootTest::TearDown();
    }

    // A private copy of a test stream, under a name no other test uses.
    std::string CopyOf(const std::string& recipe, const std::string& as = "clip.m2v") {
        const std::string source = qet_test::TestStream(recipe);
        const std::string target = dir_ + "/" + as;
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    std::string dir_;
};

struct PlainIndex {
    QETIndex::SeekTable seek;
    QETIndex::PtsTable pts;
    QETIndex::OffsetTable offsets;
    double duration = -1.0;
    QETIndex::PictureNumberTable numbers;
};

// The index of one scan of the whole file in a single piece.
inline PlainIndex ReferenceIndex(const std::string& path) {
    PlainIndex index;
    std::vector<unsigned char> bytes = qet_test::ReadFileBytes(path);
    NM2VIndexer::CPieceScanner scanner;
    scanner.ScanPiece(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
    scanner.Finish();
    EXPECT_TRUE(NM2VIndexer::FinalizeIndex(index.seek, scanner.State(), &index.duration));
    EXPECT_EQ(index.pts.CopyFrom(scanner.Pts()), QETPlatform::ErrorCode::None);
    EXPECT_EQ(index.offsets.CopyFrom(scanner.Offsets()), QETPlatform::ErrorCode::None);
    EXPECT_EQ(index.numbers.CopyFrom(scanner.PictureNumbers()), QETPlatform::ErrorCode::None);
    return index;
}

// The facts the same scan counts.
inline QETIndex::StreamFacts ReferenceFacts(const std::string& path) {
    std::vector<unsigned char> bytes = qet_test::ReadFileBytes(path);
    NM2VIndexer::CPieceScanner scanner;
    scanner.ScanPiece(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
    scanner.Finish();
    EXPECT_TRUE(scanner.State().factsKnown);
    return scanner.State().facts;
}

// The nice value of every thread of this process.
inline std::vector<int> ThreadNiceValues() {
    std::vector<int> nices;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(e.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string f;
        // After the command: state is field 3; nice is field 19.
        for (int i = 3; i <= 19 && fields >> f; ++i)
            if (i == 19) nices.push_back(std::stoi(f));
    }
    return nices;
}

inline std::size_t ThreadCount() { return ThreadNiceValues().size(); }

}  // namespace indexer_test
