/*
 * Builds the document in one pass from sizes worked out beforehand. The text length of each table
 * is found first, the writer reserves room for their sum, and the elements are then appended in
 * order, with the tables encoded directly into the writer's text. The caller's string is assigned
 * only after the last tag is closed, so every failing return leaves it alone.
 */
#include "settings/SettingsExport.h"

#include <new>
#include <optional>

#include "settings/CSettingsXmlWriter.h"
#include "settings/StreamFactsText.h"
#include "settings/TableChecksum.h"
#include "settings/TableText.h"

namespace NM2VSettings {

bool ExportSettings(std::u16string& documentOut, std::u16string_view path, double duration,
                    const QETIndex::SeekTable& seekTable, const QETIndex::PtsTable& ptsTable,
                    const QETIndex::OffsetTable& offsetTable, double timeBase,
                    const QETIndex::PictureNumberTable* pictureNumbers, std::u16string_view pulldown,
                    const QETDemux::VideoSelection& selection, const QETIndex::StreamFacts* facts,
                    const QETPlatform::FileIdentity* identity) {
    try {
        // A table that cannot be encoded fails the export before anything is built.
        const auto seekLength = TableTextLength(seekTable);
        const auto ptsLength = TableTextLength(ptsTable);
        const auto offsetLength = TableTextLength(offsetTable);
        if (!seekLength || !ptsLength || !offsetLength) return false;
        // Numbers of the wrong length are dropped and do not fail the export: 100 offsets need 101
        // numbers. Clearing the pointer here keeps the reserved size, the checksum and the element
        // in agreement.
        if (pictureNumbers && pictureNumbers->Length() != offsetTable.Length() + 1u) pictureNumbers = nullptr;
        // Zero stands for no numbers to write, an empty optional for numbers that cannot be
        // encoded; only the latter fails the export.
        const auto numbersLength = pictureNumbers ? TableTextLength(*pictureNumbers) : std::optional<std::size_t>(0);
        if (!numbersLength) return false;

        const std::u16string escapedPath = EscapeText(path);
        CSettingsXmlWriter writer;
        // The 512 is an allowance for the tags and the short elements.
        writer.Reserve(512 + escapedPath.size() + *seekLength + *ptsLength + *offsetLength + *numbersLength);
        writer.OpenTag(u"MediaFileSettingsXML");
        writer.WriteIntElement(u"VideoFileType", 25, 10, u"", u"");
        writer.WriteElement(u"VideoFilePath", escapedPath);
        writer.OpenTag(u"FileSpecific");
        writer.WriteNumberElement(u"Duration", duration);
        writer.WriteNumberElement(u"VideoOffsetTime", timeBase);
        // Only an index of other picture durations than one frame per
        // picture header says how it was built.
        if (!pulldown.empty()) writer.WriteElement(u"Pulldown", EscapeText(pulldown));
        if (selection.IsContainer()) {
            const std::string_view tag = QETDemux::ContainerKindTag(selection.kind);
            writer.WriteElement(u"Container", std::u16string(tag.begin(), tag.end()));
            writer.WriteIntElement(u"VideoStream", static_cast<std::int32_t>(selection.streamId), 10, u"", u"");
        }
        if (facts) writer.WriteElement(u"StreamFacts", StreamFactsText(*facts));
        // Widens byte by byte, which is right only for ASCII text.
        const auto ascii = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
        if (identity) writer.WriteElement(u"FileIdentity", ascii(QETPlatform::FormatFileIdentity(*identity)));
        // Kept in a local because the checksum takes it by pointer. Without numbers that pointer
        // is null, and the import makes the same distinction when it recomputes the checksum.
        const TableDigest numbersDigest = pictureNumbers ? DigestOf(*pictureNumbers) : TableDigest{};
        writer.WriteElement(
            u"TableChecksum",
            ascii(FormatChecksum(TablesChecksum(DigestOf(seekTable), DigestOf(ptsTable), DigestOf(offsetTable),
                                                pictureNumbers ? &numbersDigest : nullptr))));
        // Each table's Base64 goes straight into its CDATA section.
        auto writeTable = [&writer](std::u16string_view name, const auto& table, std::size_t length) {
            writer.OpenTag(name);
            writer.Append(u"<![CDATA[");
            if (!WriteTableText(table, writer.AppendSpace(length))) return false;
            writer.Append(u"]]>");
            writer.CloseTag(name);
            return true;
        };
        if (!writeTable(u"SeekTable", seekTable, *seekLength) || !writeTable(u"PTSTable", ptsTable, *ptsLength) ||
            !writeTable(u"OffsetTable", offsetTable, *offsetLength))
            return false;
        if (pictureNumbers && !writeTable(u"PictureNumbers", *pictureNumbers, *numbersLength)) return false;
        writer.CloseTag(u"FileSpecific");
        writer.CloseTag(u"MediaFileSettingsXML");
        documentOut = writer.TakeText();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace NM2VSettings
