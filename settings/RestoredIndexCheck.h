// What a restored index must show before it is believed: it has to fit the
// file it is handed for and be consistent in itself.  A document of another
// file, or one edited by hand, would otherwise serve pictures from the wrong
// places under the wrong times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "demux/ContainerKind.h"
#include "index/IndexTable.h"

namespace NM2VSettings {

// Entries whose offsets are read from the file: every one up to this many,
// then this many more spread evenly over the rest; the first and the last are
// always read.
inline constexpr std::uint32_t kCheckedEntryBound = 4096;

// Empty when the index may be believed, else why not, in a few words.
// Checked: as many offsets as PTS values; offsets strictly increasing and
// inside the file, each checked one holding a sequence header start code (in
// a container: the packet there holding the first byte of one);
// PTS finite and non-decreasing; seek table entries naming existing entries
// and non-decreasing; duration finite and not below the last entry's time
// from the first.
std::string CheckRestoredIndex(std::u16string_view path, double duration, const NM2VIndexer::SeekTable& seek,
                               const NM2VIndexer::PtsTable& pts, const NM2VIndexer::OffsetTable& offsets,
                               const QETDemux::VideoSelection& selection = {});

}  // namespace NM2VSettings
