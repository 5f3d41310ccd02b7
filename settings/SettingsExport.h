// Writes an index as the "MediaFileSettingsXML" document: one line of XML
// with the file type, the path, the duration, the time base and the seek, PTS
// and offset tables as Base64 in CDATA sections.
#pragma once

#include <string>
#include <string_view>

#include "demux/ContainerKind.h"
#include "index/IndexTable.h"
#include "index/StreamFacts.h"
#include "platform/FileIdentity.h"

namespace NM2VSettings {

// On success documentOut receives the whole document; on failure (an empty
// table, a table too large to encode, memory exhausted) it is left unchanged.
// Picture numbers, when given and of the offsets' length + 1, follow the
// tables as "PictureNumbers".  The index of a stream in a container says
// which ("Container", its kind's tag, and "VideoStream", the stream id).
// The stream's facts, when given, are the "StreamFacts" element.  The
// identity of the file the index is of, when given, goes before the tables as
// "FileIdentity"; "TableChecksum" (see TableChecksum.h) always follows it.
bool ExportSettings(std::u16string& documentOut, std::u16string_view path, double duration,
                    const QETIndex::SeekTable& seekTable, const QETIndex::PtsTable& ptsTable,
                    const QETIndex::OffsetTable& offsetTable, double timeBase,
                    const QETIndex::PictureNumberTable* pictureNumbers = nullptr, std::u16string_view pulldown = {},
                    const QETDemux::VideoSelection& selection = {}, const QETIndex::StreamFacts* facts = nullptr,
                    const QETPlatform::FileIdentity* identity = nullptr);

}  // namespace NM2VSettings
