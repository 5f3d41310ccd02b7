// The verdict of an import for a file: the code tells a document refused from
// a file that cannot be read or has changed, and the reason goes with it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SettingsDocuments.h"
#include "platform/FileIdentity.h"
#include "settings/DocumentText.h"
#include "settings/SettingsImport.h"
#include "tests/support/TestStreams.h"

using namespace NM2VSettings;

namespace {

TEST(SettingsImportForFile, TheVerdictNamesWhatRefusedTheDocument) {
    // No picture in the file: a document the file itself is asked about is
    // refused by what the file holds.
    const std::string path = qet_test::TempDir() + "/zeros.m2v";
    qet_test::WriteFileBytes(path, std::vector<unsigned char>(4096, 0));
    const std::u16string wide(path.begin(), path.end());
    const std::optional<QETPlatform::FileIdentity> identity = QETPlatform::ReadFileIdentity(wide);
    ASSERT_TRUE(identity);
    QETPlatform::FileIdentity touched = *identity;
    touched.modifiedNs += 1;

    const std::string example = DocumentUtf8(qet_settings_test::kExampleDocument);
    struct Case {
        const char* name;
        std::string document;
        std::optional<QETPlatform::FileIdentity> identity;
        ErrorCode code;
        const char* refusal;  // nullptr: any reason
    };
    const Case cases[] = {
        {"unreadable file", example, std::nullopt, ErrorCode::FileAccess, "the file cannot be read"},
        {"no tables", "<r><FileSpecific/></r>", identity, ErrorCode::InvalidArgument,
         "the document does not parse or lacks a table"},
        {"file changed", example, touched, ErrorCode::FileChanged, "the file changed since it was opened"},
        {"file without its entries", example, identity, ErrorCode::InvalidArgument, nullptr},
    };
    for (const Case& c : cases) {
        double duration = -1.0, timeBase = -1.0;
        QETIndex::SeekTable seek;
        QETIndex::PtsTable pts;
        QETIndex::OffsetTable offsets;
        RestoreFile file;
        file.path = wide;
        file.identity = c.identity;
        const ImportVerdict verdict = ImportSettingsForFile(c.document, file, timeBase, {duration, seek, pts, offsets});
        EXPECT_EQ(verdict.code, c.code) << c.name;
        EXPECT_FALSE(verdict.Believed()) << c.name;
        if (c.refusal)
            EXPECT_EQ(verdict.refusal, c.refusal) << c.name;
        else
            EXPECT_FALSE(verdict.refusal.empty()) << c.name;
        EXPECT_EQ(duration, -1.0) << c.name << ": a refused document fills nothing";
        EXPECT_TRUE(seek.Empty() && pts.Empty() && offsets.Empty()) << c.name;
    }
}

}  // namespace
