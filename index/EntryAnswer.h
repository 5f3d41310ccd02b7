// What one question to the index gives a reposition: the random-access entry
// asked for, with everything a restart there needs to know of it and of the
// index around it, read under one hold of the index.
#pragma once

#include <cstdint>

namespace QETIndex {

// Which entry a time asks for (times from the first entry's).
enum class EntrySide {
    Before,     // the last entry strictly before the time
    AtOrAfter,  // the first entry at or after it
};

struct IndexEntry {
    std::int64_t offset = -1;  // byte offset in the file; -1: no such entry
    double pts = 0.0;          // presentation time (ms) exactly as the index holds it
    std::int64_t position = -1;
    // The number of the first picture sequential reading delivers from it;
    // -1 when the index has no picture numbers.
    std::int64_t pictureNumber = -1;

    bool Found() const { return offset >= 0; }
    bool First() const { return position == 0; }
};

struct EntryAnswer {
    IndexEntry entry;  // the one asked for
    IndexEntry last;   // the index's last entry; not found when it has none
    // Pictures sequential reading delivers; -1 without picture numbers.
    std::int64_t pictureCount = -1;
};

}  // namespace QETIndex
