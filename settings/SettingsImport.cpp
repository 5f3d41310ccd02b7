/*
 * Turns a document back into an index along two paths that share one reading step, Read.
 * ImportSettings takes the tables as they stand and lets Read write straight into the caller's
 * target. ImportSettingsForFile reads into locals, weighs what the document says of itself in
 * DocumentRefusal, then has the index checked against the media file, and moves the results into
 * the target only when nothing spoke against them. The inner functions let std::bad_alloc pass;
 * the public ones turn it into an error code.
 */
#include "settings/SettingsImport.h"

#include <algorithm>
#include <new>

#include "indexer/RestoredIndexCheck.h"
#include "platform/File.h"
#include "settings/CSettingsXmlReader.h"
#include "settings/DocumentText.h"
#include "settings/PulldownAcceptance.h"
#include "settings/StreamFactsText.h"
#include "settings/TableChecksum.h"
#include "settings/TableText.h"
#include "settings/TableTextDecoder.h"

namespace NM2VSettings {

namespace {

// What a reading may decode: entries (offsets and times; picture numbers
// one more), and whether the seek table is kept or only counted and hashed.
struct Limits {
    // One below the maximum, because the picture numbers are allowed one element more and must
    // still fit kMaxTableElements.
    std::uint32_t entries = kMaxTableElements - 1;
    bool keepSeek = true;
};

// What a reading found besides the tables it filled.
struct Reading {
    bool parsed = false;  // the text parsed and held "FileSpecific"
    bool tables = false;  // and the three tables decoded
    // Set even when parsed is false, so that the reason survives a failed load.
    bool overLimit = false;
    TableDigest seek, pts, offsets, numbers;
    bool haveNumbers = false;  // the element is there
    bool numbersDecoded = false;
    std::optional<std::string> identity;  // the elements' texts, when there
    std::optional<std::string> checksum;
};

// Text of nothing but white space gives an empty view. For " ab\n" first is 1 and the last other
// character is at 2, so the length is 2 - 1 + 1 = 2.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Works in stages and returns at the first that fails, leaving the flags of the later ones false:
// load the text, enter "FileSpecific", read the short elements, finish the three tables, then the
// picture numbers. Whatever was written to the target before that stays written, which is why a
// caller needing all or nothing passes locals.
Reading Read(std::string_view document, double& timeBase, const ImportTarget& target, const Limits& limits) {
    Reading r;
    CSettingsXmlReader reader("FileSpecific",
                              {"Duration", "VideoOffsetTime", "SeekTable", "PTSTable", "OffsetTable", "PictureNumbers",
                               "Pulldown", "Container", "VideoStream", "StreamFacts", "FileIdentity", "TableChecksum"});
    // Tables are decoded while the parser reads them, so their text is
    // never held; the elements stay aside until the document has parsed.
    TableTextDecoder<std::int64_t> seek(kMaxTableElements, limits.keepSeek);
    TableTextDecoder<double> pts(limits.entries);
    TableTextDecoder<std::int64_t> offsets(limits.entries);
    TableTextDecoder<std::int64_t> numbers(limits.entries + 1);
    // No table can hold more elements than the whole document's Base64
    // would give: reserved, untouched address space, not memory.
    const auto bound =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(document.size() / 32 * 6 + 1, kMaxTableElements));
    seek.Reserve(bound);
    pts.Reserve(std::min(bound, limits.entries));
    offsets.Reserve(std::min(bound, limits.entries));
    if (target.pictureNumbers) {
        numbers.Reserve(std::min(bound, limits.entries + 1));
        reader.StreamField("PictureNumbers", [&numbers](std::string_view piece) { return numbers.Feed(piece); });
    }
    // The callbacks refer to the decoders above, which must therefore outlive LoadText, and they
    // have to be registered before it because the pieces arrive during the parse.
    reader.StreamField("SeekTable", [&seek](std::string_view piece) { return seek.Feed(piece); });
    reader.StreamField("PTSTable", [&pts](std::string_view piece) { return pts.Feed(piece); });
    reader.StreamField("OffsetTable", [&offsets](std::string_view piece) { return offsets.Feed(piece); });
    const bool loaded = reader.LoadText(document);
    // Read before the result of the load is looked at, so that too many entries are reported as
    // such and not as a document that does not parse.
    r.overLimit = pts.OverLimit() || offsets.OverLimit() || numbers.OverLimit() || seek.OverLimit();
    if (!loaded || !reader.EnterChild("FileSpecific")) return r;
    r.parsed = true;
    target.duration = CSettingsXmlReader::ParseNumber(reader.ReadChildText("Duration", ""));
    timeBase = CSettingsXmlReader::ParseNumber(reader.ReadChildText("VideoOffsetTime", ""));
    if (target.pulldown) *target.pulldown = std::string(reader.ReadChildText("Pulldown", ""));
    if (target.container) *target.container = std::string(reader.ReadChildText("Container", ""));
    if (target.videoStream) *target.videoStream = std::string(reader.ReadChildText("VideoStream", ""));
    if (target.facts && target.factsKnown)
        *target.factsKnown = ParseStreamFactsText(reader.ReadChildText("StreamFacts", ""), target.facts);
    // HasChild tells an absent element from an empty one: the absent one is not tested later,
    // while an empty one still goes to the parser of its format.
    if (reader.HasChild("FileIdentity")) r.identity = std::string(Trimmed(reader.ReadChildText("FileIdentity", "")));
    if (reader.HasChild("TableChecksum")) r.checksum = std::string(Trimmed(reader.ReadChildText("TableChecksum", "")));
    if (!seek.Finish(target.seekTable) || !pts.Finish(target.ptsTable) || !offsets.Finish(target.offsetTable)) return r;
    r.tables = true;
    r.seek = seek.Digest();
    r.pts = pts.Digest();
    r.offsets = offsets.Digest();
    if (target.pictureNumbers) {
        target.pictureNumbers->RemoveAll();
        r.haveNumbers = reader.HasChild("PictureNumbers");
        r.numbersDecoded = r.haveNumbers && numbers.Finish(*target.pictureNumbers);
        // Taken even if the numbers did not decode; DocumentRefusal turns such a document away
        // before it uses this digest.
        r.numbers = numbers.Digest();
        if (!r.numbersDecoded) target.pictureNumbers->RemoveAll();
    }
    return r;
}

// How a document and an opening name the stream an index is of: "the
// elementary stream", "the ts stream 256".
std::string StreamOfDocument(const std::string& container, const std::string& stream) {
    // An empty container and "es" give the same words, as DocumentRefusal compares these sentences
    // and not the fields.
    if (container.empty() || container == "es") return "the elementary stream";
    // An opening's sentence ends in a number written by std::to_string, so the "?" of a document
    // without a stream id never matches one. The match is of text: "0256" is not 256.
    return "the " + container + " stream " + (stream.empty() ? std::string("?") : stream);
}

std::string StreamOfOpening(const QETDemux::VideoSelection& selection) {
    if (!selection.IsContainer()) return StreamOfDocument({}, {});
    return StreamOfDocument(std::string(QETDemux::ContainerKindTag(selection.kind)),
                            std::to_string(selection.streamId));
}

// The document's own words on how and of what its index was built.
struct DocumentKind {
    std::string pulldown, container, stream;
    QETIndex::StreamFacts facts;
    bool factsKnown = false;
};

// Why the document may not be believed for the file, before the file itself
// is read; empty when nothing speaks against it.
std::string DocumentRefusal(const Reading& r, const RestoreFile& file, const ImportTarget& target,
                            const DocumentKind& kind, std::uint64_t size, std::uint32_t entryLimit) {
    // Comes before the test for missing tables, since a reading that went over the limit may lack
    // them too, and this reason says more.
    if (r.overLimit) {
        return "the document holds more entries than a file of " + std::to_string(size) + " bytes can (at most " +
               std::to_string(entryLimit) + ")";
    }
    if (!r.tables) return "the document does not parse or lacks a table";
    // Facts that were not believed are passed as null, and an "auto" opening then takes whatever
    // mode the document names.
    if (std::string refused = PulldownRefusal(kind.pulldown, QETSyntax::PulldownTag(file.pulldown),
                                              kind.factsKnown ? &kind.facts : nullptr);
        !refused.empty())
        return refused;
    if (const std::string stream = StreamOfDocument(kind.container, kind.stream);
        stream != StreamOfOpening(file.selection))
        return "the document indexes " + stream + ", the opening serves " + StreamOfOpening(file.selection);
    if (r.identity) {
        const auto identity = QETPlatform::ParseFileIdentity(*r.identity);
        if (!identity) return "the document's file identity is unreadable";
        // Relies on file.identity being set, which ImportForFile tests before it reads the
        // document. A different device or inode means another file; any other difference means
        // another version of the same one.
        if (*identity != *file.identity)
            return std::string(identity->device != file.identity->device || identity->inode != file.identity->inode
                                   ? "the document is of another file ("
                                   : "the document is of another version of the file (") +
                   QETPlatform::IdentityDifference(*identity, *file.identity) + ")";
    }
    if (r.haveNumbers && !r.numbersDecoded) return "the picture numbers do not decode";
    if (r.checksum) {
        const auto checksum = ParseChecksum(*r.checksum);
        if (!checksum) return "the document's checksum is unreadable";
        // The digests go in as the export passes them, with the numbers only when their element is
        // there; otherwise a sound document would not match.
        if (*checksum != TablesChecksum(r.seek, r.pts, r.offsets, r.haveNumbers ? &r.numbers : nullptr))
            return "the tables do not match the document's checksum";
    }
    // A seek slot covers 500 ms; the derived table has duration / 500 + 1.
    const double slots = target.duration / 500.0 + 2.0;
    // Written as a negation so that a NaN duration is refused as well. A duration of 10000 ms
    // allows 10000 / 500 + 2 = 22 slots, one more than the derived table has; 23 are refused.
    if (!(target.duration >= 0) || static_cast<double>(r.seek.count) > slots)
        return "the seek table holds more slots than the duration allows";
    return {};
}

}  // namespace

ErrorCode ImportSettings(std::string_view document, double& timeBase, const ImportTarget& target) {
    try {
        const Reading r = Read(document, timeBase, target, Limits{});
        if (!r.tables) return ErrorCode::InvalidArgument;
        if (target.pictureNumbers && r.numbersDecoded) {
            // Numbers that cannot be the entries' (one more than the offsets,
            // from 0, never decreasing) are dropped, not believed.
            const auto& n = *target.pictureNumbers;
            // The length test guards n[0]: a table one longer than the offsets has at least one
            // element. With three offsets 0, 2, 2, 5 is kept and 0, 2, 1, 5 is dropped, and the
            // import succeeds either way.
            bool fits = n.Length() == target.offsetTable.Length() + 1u && n[0] == 0;
            for (std::uint32_t i = 1; fits && i < n.Length(); ++i) fits = n[i] >= n[i - 1];
            if (!fits) target.pictureNumbers->RemoveAll();
        }
        return ErrorCode::None;
    } catch (const std::bad_alloc&) {
        return ErrorCode::Memory;
    }
}

ErrorCode ImportSettings(std::u16string_view document, double& timeBase, const ImportTarget& target) {
    try {
        // The converted copy is a temporary that lives until the call returns, so nothing may keep
        // a view into it. The try is here for the conversion; the inner call catches its own
        // exhaustion.
        return ImportSettings(std::string_view(DocumentUtf8(document)), timeBase, target);
    } catch (const std::bad_alloc&) {
        return ErrorCode::Memory;
    }
}

namespace {

// The default code blames the document; refusals on account of the file pass their own.
ImportVerdict Refused(std::string why, ErrorCode code = ErrorCode::InvalidArgument) { return {code, std::move(why)}; }

ImportVerdict ImportForFile(std::string_view document, const RestoreFile& file, double& timeBase,
                            const ImportTarget& target) {
    if (!file.identity) return Refused("the file cannot be read", ErrorCode::FileAccess);
    // No file holds more entries than one per 4 bytes: a sequence header's
    // start code alone takes that many.
    const std::uint64_t size = file.identity->size;
    // A file of 1000 bytes allows 250 entries and one of 3 bytes still 1. The upper end leaves
    // room for the extra picture number.
    const auto entryLimit = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(size / 4, 1, kMaxTableElements - 1));
    double duration = 0.0;
    QETIndex::SeekTable seek;
    QETIndex::PtsTable pts;
    QETIndex::OffsetTable offsets;
    QETIndex::PictureNumberTable numbers;
    DocumentKind kind;
    // Everything but the time base is read into these locals, so a refusal further down leaves the
    // caller's target untouched.
    ImportTarget read{duration, seek, pts, offsets, &numbers, &kind.pulldown, &kind.container, &kind.stream};
    read.facts = &kind.facts;
    read.factsKnown = &kind.factsKnown;
    // The seek table is not kept, so seek stays empty; its count and digest in r are all that
    // later tests need.
    const Reading r = Read(document, timeBase, read, Limits{entryLimit, false});
    if (std::string no = DocumentRefusal(r, file, read, kind, size, entryLimit); !no.empty())
        return Refused(std::move(no));

    QETPlatform::File media = QETPlatform::File::OpenForRead(std::u16string(file.path));
    // The file is opened anew by its path, so what is there now is compared with the identity the
    // opening holds before any content is read from it.
    const auto now = QETPlatform::StatIdentity(media);
    if (!now) return Refused("the file cannot be read", ErrorCode::FileAccess);
    if (!now->SameStat(*file.identity)) return Refused("the file changed since it was opened", ErrorCode::FileChanged);
    NM2VIndexer::CheckedIndex checked;
    const NM2VIndexer::RestoredIndex claim{duration, pts, offsets, r.haveNumbers ? &numbers : nullptr};
    // The index is in the document's mode, which an "auto" opening takes as
    // it is (PulldownRefusal accepted it).
    const std::u16string modeName(kind.pulldown.begin(), kind.pulldown.end());
    const QETSyntax::PulldownMode mode =
        QETSyntax::PulldownModeFromName(modeName).value_or(QETSyntax::PulldownMode::Coded);
    if (std::string no = NM2VIndexer::CheckRestoredIndex(media, size, mode, file.selection, claim, &checked);
        !no.empty())
        return Refused(std::move(no));
    // The document's seek table is compared only by digest with the one derived from the checked
    // times, and the derived one is handed out.
    if (DigestOf(checked.seek) != r.seek) return Refused("the seek table does not follow from the times");

    // No refusal follows from here on, which is what lets the target be filled piece by piece.
    target.duration = checked.duration;
    target.seekTable = std::move(checked.seek);
    target.ptsTable = std::move(pts);
    target.offsetTable = std::move(offsets);
    // Empty when the document has no picture numbers, so older contents of the caller's table are
    // replaced too.
    if (target.pictureNumbers) *target.pictureNumbers = std::move(numbers);
    if (target.pulldown) *target.pulldown = std::move(kind.pulldown);
    if (target.container) *target.container = std::move(kind.container);
    if (target.videoStream) *target.videoStream = std::move(kind.stream);
    if (target.facts && target.factsKnown) {
        *target.facts = kind.facts;
        *target.factsKnown = kind.factsKnown;
    }
    return {};
}

}  // namespace

ImportVerdict ImportSettingsForFile(std::string_view document, const RestoreFile& file, double& timeBase,
                                    const ImportTarget& target) {
    try {
        return ImportForFile(document, file, timeBase, target);
    } catch (const std::bad_alloc&) {
        return Refused("out of memory", ErrorCode::Memory);
    }
}

}  // namespace NM2VSettings
