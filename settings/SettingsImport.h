// Restores an index from a "MediaFileSettingsXML" document.
#pragma once

#include <string>
#include <string_view>

#include "demux/ContainerKind.h"
#include "index/IndexTable.h"
#include "index/StreamFacts.h"

namespace NM2VSettings {

// Where the import puts what it reads; the tables are expected empty.
struct ImportTarget {
    double& duration;
    NM2VIndexer::SeekTable& seekTable;
    NM2VIndexer::PtsTable& ptsTable;
    NM2VIndexer::OffsetTable& offsetTable;
    // Optional: the picture numbers, left empty when the document has none
    // or none that fit the offsets.
    NM2VIndexer::PictureNumberTable* pictureNumbers = nullptr;
    // Optional: the "Pulldown" element's text, empty when there is none.
    std::string* pulldown = nullptr;
    // Optional: the "Container" and "VideoStream" elements' texts, empty
    // when there are none (an elementary stream's index).
    std::string* container = nullptr;
    std::string* videoStream = nullptr;
    // Optional, both or neither: the "StreamFacts" element, and whether the
    // document has it in a form that can be believed.
    NM2VIndexer::StreamFacts* facts = nullptr;
    bool* factsKnown = nullptr;
};

// True when the document gave all three tables.  A document that is refused
// or does not parse, or has no "FileSpecific" under its first node, changes
// nothing.  Past that point duration and time base are written (0.0 when
// missing) before the tables are decoded in the order seek, PTS, offset, so
// a failure at a later table leaves the earlier ones filled.
bool ImportSettings(std::u16string_view document, double& timeBase, const ImportTarget& target);

// ImportSettings for the media file at path, then the restored index checked
// against that file (CheckRestoredIndex): a document that does not parse, or
// whose index contradicts the file or itself, is refused with *refusal
// saying why.  pulldown: the mode the opening indexes in, empty for "coded",
// or "auto"; a document built in another mode (its "Pulldown" element,
// absent for "coded"; for "auto" see PulldownAcceptance.h) is refused too,
// and so is one of another container stream than the opening serves
// (selection; none for an elementary stream).  target.pulldown, when given,
// receives the document's mode.
bool ImportSettingsForFile(std::u16string_view document, std::u16string_view path, double& timeBase,
                           const ImportTarget& target, std::string* refusal, std::string_view pulldown = {},
                           const QETDemux::VideoSelection& selection = {});

}  // namespace NM2VSettings
