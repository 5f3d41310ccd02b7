// What an index that did not come from a scan of its file (a settings
// document) must show before it is believed.  Nothing that can be derived is
// taken from it: the seek table follows from the times, the duration is put
// on the file's clock.  The tables are checked against one another, and what
// only the file can tell (where entries are, the times and picture counts
// between them) against the file, with the scanner that builds indexes,
// over a few ranges of it: its head, its tail, every span whose times and
// picture count do not fit the pulldown mode, and spans picked at random.
//
// What stays believed: the spans not read.  A lie there that keeps every
// relation (the times on the file's clock, increasing, a span's ticks fitting
// its pictures in the mode, entries where the file has a sequence header that
// begins one) is found only when the random pick reads its span.
#pragma once

#include <cstdint>
#include <string>

#include "demux/ContainerKind.h"
#include "index/IndexTable.h"
#include "platform/File.h"
#include "syntax/Pulldown.h"

namespace NM2VIndexer {

using QETIndex::OffsetTable;
using QETIndex::PictureNumberTable;
using QETIndex::PtsTable;
using QETIndex::SeekTable;

// Spans picked at random, besides the head and the tail; spans that do not
// fit the mode, read at most (evenly spread when there are more).
inline constexpr std::uint32_t kSampledSpans = 16;
inline constexpr std::uint32_t kIrregularSpansRead = 32;
// Entries whose offset is checked to begin an entry: every one up to this
// many, then this many more spread evenly over the rest.
inline constexpr std::uint32_t kCheckedEntryBound = 4096;

// The index as it was handed over.
struct RestoredIndex {
    double duration = 0.0;
    const PtsTable& pts;
    const OffsetTable& offsets;
    const PictureNumberTable* numbers = nullptr;  // null: it has none
};

// What follows from the file and the tables once they are believed.
struct CheckedIndex {
    double duration = 0.0;  // on the file's clock: the scan's own value
    SeekTable seek;         // derived from the times and the duration
};

// Empty when the index may be believed (out then holds what follows), else
// why not, in a few words.  file: the media file, of size bytes; mode and
// selection: the pulldown mode and container stream the index claims to be
// of.  Throws std::bad_alloc.
std::string CheckRestoredIndex(QETPlatform::File& file, std::uint64_t size, QETSyntax::PulldownMode mode,
                               const QETDemux::VideoSelection& selection, const RestoredIndex& index,
                               CheckedIndex* out);

}  // namespace NM2VIndexer
