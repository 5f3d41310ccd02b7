// Restores an index from a "MediaFileSettingsXML" document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "demux/ContainerKind.h"
#include "index/IndexTable.h"
#include "index/StreamFacts.h"
#include "platform/ErrorCode.h"
#include "platform/FileIdentity.h"
#include "syntax/Pulldown.h"

namespace NM2VSettings {

using QETPlatform::ErrorCode;

// Where the import puts what it reads; the tables are expected empty.
struct ImportTarget {
    double& duration;
    QETIndex::SeekTable& seekTable;
    QETIndex::PtsTable& ptsTable;
    QETIndex::OffsetTable& offsetTable;
    // Optional: the picture numbers, left empty when the document has none
    // or none that fit the offsets.
    QETIndex::PictureNumberTable* pictureNumbers = nullptr;
    // Optional: the "Pulldown" element's text, empty when there is none.
    std::string* pulldown = nullptr;
    // Optional: the "Container" and "VideoStream" elements' texts, empty
    // when there are none (an elementary stream's index).
    std::string* container = nullptr;
    std::string* videoStream = nullptr;
    // Optional, both or neither: the "StreamFacts" element, and whether the
    // document has it in a form that can be believed.
    QETIndex::StreamFacts* facts = nullptr;
    bool* factsKnown = nullptr;
};

// None when the document (UTF-8, or UTF-16 converted first) gave all three
// tables, read as they stand; InvalidArgument when it did not, Memory when
// memory ran out.  A document that is refused or does not parse, or has no
// "FileSpecific" under its first node, changes nothing.  Past that point
// duration and time base are written (0.0 when missing) before the tables
// are filled in the order seek, PTS, offset, so a failure at a later table
// leaves the earlier ones filled.
ErrorCode ImportSettings(std::string_view document, double& timeBase, const ImportTarget& target);
ErrorCode ImportSettings(std::u16string_view document, double& timeBase, const ImportTarget& target);

// The media file a document is restored for.
struct RestoreFile {
    std::u16string_view path;
    // The version of the file the opening indexes; nothing when it could not
    // be read (the document is then refused).
    std::optional<QETPlatform::FileIdentity> identity;
    QETSyntax::PulldownMode pulldown = QETSyntax::PulldownMode::Coded;
    // The container stream the opening serves; none for an elementary stream.
    QETDemux::VideoSelection selection;
};

// What the import made of a document for a file: believed (None), or refused
// with a code (FileAccess or FileChanged for the file, Memory, else
// InvalidArgument for the document) and the reason the host is told.
struct [[nodiscard]] ImportVerdict {
    ErrorCode code = ErrorCode::None;
    std::string refusal;  // empty when believed

    bool Believed() const noexcept { return code == ErrorCode::None; }
};

// The document read for that file and believed only as far as the file
// bears it out (see indexer/RestoredIndexCheck.h): the seek table and the
// duration in target are the ones that follow from the times and the file,
// picture numbers are given only when checked; target.pulldown receives the
// document's mode (for an "auto" opening, the one it was built in; see
// PulldownAcceptance.h), target.facts its facts, which are believed.  Refused
// when it does not parse, holds more entries than the file's
// size allows (at most one per 4 bytes; the tables are not decoded past
// that), more seek slots than its duration allows (duration / 500 ms + 2),
// names another version of the file or another pulldown mode, fails its
// checksum, or contradicts itself or the file.  Target is filled only when
// the document is believed; the time base may be written either way.
ImportVerdict ImportSettingsForFile(std::string_view document, const RestoreFile& file, double& timeBase,
                                    const ImportTarget& target);

}  // namespace NM2VSettings
