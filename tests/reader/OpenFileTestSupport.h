// Pieces shared by the open-sequence tests: a fixture with its own scope root,
// stream copies and a piece size restored afterwards, and BSTR/inspection
// helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "QETm2vFile3/ComBstr.h"
#include "QETm2vFile3/ComPtr.h"
#include "indexer/CIndexer.h"
#include "platform/File.h"
#include "tests/indexer/CIndexerTestSupport.h"
#include "tests/reader/ReaderTestSupport.h"

namespace open_test {

class OpenFileTest : public indexer_test::ShmRootTest {
protected:
    void TearDown() override {
        NM2VIndexer::SetDefaultScanPieceSize(NM2VIndexer::kScanPieceSize);
        indexer_test::ShmRootTest::TearDown();
    }
    // Makes the scans of this test cut the file at path into about n pieces.
    static void UsePieces(const std::string& path, std::uint64_t n) {
        NM2VIndexer::SetDefaultScanPieceSize(
            static_cast<std::uint32_t>((std::filesystem::file_size(path) + n - 1) / n));
    }
};

inline HRESULT Open(const ComPtr<Im2vFile3>& reader, const std::string& path) {
    ComBstr name(QETPlatform::Utf8ToUtf16(path));
    return reader->OpenFile(name.get());
}

inline VARIANT IntegerVariant(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// "ScanPause", "DecoderThreads" and the like, as a 32-bit integer.
inline HRESULT SetInteger(const ComPtr<Im2vFile3>& reader, std::u16string_view name, LONG value) {
    ComBstr n(name);
    return reader->SetAdditionalParam(n.get(), IntegerVariant(value));
}

inline ComPtr<IQETm2vIndexInspect> Inspect(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vIndexInspect> inspect;
    EXPECT_EQ(reader.As(IID_IQETm2vIndexInspect, &inspect), S_OK);
    return inspect;
}

inline LONG IndexSourceOf(const ComPtr<Im2vFile3>& reader) {
    LONG source = -1;
    EXPECT_EQ(Inspect(reader)->get_IndexSource(&source), S_OK);
    return source;
}

inline LONG EntryCountOf(const ComPtr<Im2vFile3>& reader) {
    LONG count = -1;
    EXPECT_EQ(Inspect(reader)->get_EntryCount(&count), S_OK);
    return count;
}

inline LONG StatusOf(const ComPtr<Im2vFile3>& reader) {
    LONG status = -1;
    EXPECT_EQ(reader->get_Status(&status), S_OK);
    return status;
}

inline double DurationOf(const ComPtr<Im2vFile3>& reader) {
    double duration = -1;
    EXPECT_EQ(reader->get_videoDuration(&duration), S_OK);
    return duration;
}

// FNV-1a over every entry (offset, PTS) and seek slot, as the indexer_open
// helper prints it.
inline std::uint64_t IndexDigest(const indexer_test::PlainIndex& index) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (std::uint32_t i = 0; i < index.pts.Length() && i < index.offsets.Length(); ++i) {
        const std::int64_t offset = index.offsets[i];
        const double pts = index.pts[i];
        mix(&offset, sizeof offset);
        mix(&pts, sizeof pts);
    }
    for (std::uint32_t i = 0; i < index.seek.Length(); ++i) {
        const std::int64_t entry = index.seek[i];
        mix(&entry, sizeof entry);
    }
    return h;
}

}  // namespace open_test
