#include "settings/SettingsImport.h"

#include <algorithm>
#include <new>

#include "settings/CSettingsXmlReader.h"
#include "settings/PulldownAcceptance.h"
#include "settings/RestoredIndexCheck.h"
#include "settings/StreamFactsText.h"
#include "settings/TableText.h"
#include "settings/TableTextDecoder.h"

namespace NM2VSettings {

bool ImportSettings(std::u16string_view document, double& timeBase, const ImportTarget& target) {
    try {
        CSettingsXmlReader reader(
            "FileSpecific", {"Duration", "VideoOffsetTime", "SeekTable", "PTSTable", "OffsetTable", "PictureNumbers",
                             "Pulldown", "Container", "VideoStream", "StreamFacts"});
        // Tables are decoded while the parser reads them, so their text is
        // never held; the elements stay aside until the document has parsed.
        TableTextDecoder<std::int64_t> seek;
        TableTextDecoder<double> pts;
        TableTextDecoder<std::int64_t> offsets;
        TableTextDecoder<std::int64_t> numbers;
        bool haveNumbers = false;
        // No table can hold more elements than the whole document's Base64
        // would give: reserved, untouched address space, not memory.
        const auto bound =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(document.size() / 32 * 6 + 1, kMaxTableElements));
        seek.Reserve(bound);
        pts.Reserve(bound);
        offsets.Reserve(bound);
        if (target.pictureNumbers) {
            numbers.Reserve(bound);
            reader.StreamField("PictureNumbers", [&numbers, &haveNumbers](std::string_view piece) {
                haveNumbers = true;
                numbers.Feed(piece);
            });
        }
        reader.StreamField("SeekTable", [&seek](std::string_view piece) { seek.Feed(piece); });
        reader.StreamField("PTSTable", [&pts](std::string_view piece) { pts.Feed(piece); });
        reader.StreamField("OffsetTable", [&offsets](std::string_view piece) { offsets.Feed(piece); });
        if (!reader.LoadText(document)) return false;
        if (!reader.EnterChild("FileSpecific")) return false;
        target.duration = CSettingsXmlReader::ParseNumber(reader.ReadChildText("Duration", ""));
        timeBase = CSettingsXmlReader::ParseNumber(reader.ReadChildText("VideoOffsetTime", ""));
        if (target.pulldown) *target.pulldown = std::string(reader.ReadChildText("Pulldown", ""));
        if (target.container) *target.container = std::string(reader.ReadChildText("Container", ""));
        if (target.videoStream) *target.videoStream = std::string(reader.ReadChildText("VideoStream", ""));
        if (target.facts && target.factsKnown)
            *target.factsKnown = ParseStreamFactsText(reader.ReadChildText("StreamFacts", ""), target.facts);
        if (!seek.Finish(target.seekTable)) return false;
        if (!pts.Finish(target.ptsTable)) return false;
        if (!offsets.Finish(target.offsetTable)) return false;
        if (target.pictureNumbers) {
            target.pictureNumbers->RemoveAll();
            // Numbers that cannot be the entries' (one more than the offsets,
            // from 0, never decreasing) are dropped, not believed.
            if (haveNumbers && numbers.Finish(*target.pictureNumbers)) {
                const auto& n = *target.pictureNumbers;
                bool fits = n.Length() == target.offsetTable.Length() + 1u && n[0] == 0;
                for (std::uint32_t i = 1; fits && i < n.Length(); ++i) fits = n[i] >= n[i - 1];
                if (!fits) target.pictureNumbers->RemoveAll();
            } else {
                target.pictureNumbers->RemoveAll();
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

// How a document and an opening name the stream an index is of: "the
// elementary stream", "the ts stream 256".
std::string StreamOfDocument(const std::string& container, const std::string& stream) {
    if (container.empty() || container == "es") return "the elementary stream";
    return "the " + container + " stream " + (stream.empty() ? std::string("?") : stream);
}

std::string StreamOfOpening(const QETDemux::VideoSelection& selection) {
    if (!selection.IsContainer()) return StreamOfDocument({}, {});
    return StreamOfDocument(std::string(QETDemux::ContainerKindTag(selection.kind)),
                            std::to_string(selection.streamId));
}

}  // namespace

bool ImportSettingsForFile(std::u16string_view document, std::u16string_view path, double& timeBase,
                           const ImportTarget& target, std::string* refusal, std::string_view pulldown,
                           const QETDemux::VideoSelection& selection) {
    std::string why;
    std::string documentPulldown, documentContainer, documentStream;
    NM2VIndexer::StreamFacts facts;
    bool factsKnown = false;
    ImportTarget withMode = target;
    withMode.pulldown = &documentPulldown;
    if (!withMode.facts || !withMode.factsKnown) {
        withMode.facts = &facts;
        withMode.factsKnown = &factsKnown;
    }
    withMode.container = &documentContainer;
    withMode.videoStream = &documentStream;
    if (!ImportSettings(document, timeBase, withMode)) {
        why = "the document does not parse or lacks a table";
    } else if (std::string refused =
                   PulldownRefusal(documentPulldown, pulldown, *withMode.factsKnown ? withMode.facts : nullptr);
               !refused.empty()) {
        why = std::move(refused);
    } else if (const std::string stream = StreamOfDocument(documentContainer, documentStream);
               stream != StreamOfOpening(selection)) {
        why = "the document indexes " + stream + ", the opening serves " + StreamOfOpening(selection);
    } else {
        try {
            why = CheckRestoredIndex(path, target.duration, target.seekTable, target.ptsTable, target.offsetTable,
                                     selection);
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        }
    }
    if (refusal) *refusal = why;
    if (target.pulldown) *target.pulldown = documentPulldown;
    return why.empty();
}

}  // namespace NM2VSettings
