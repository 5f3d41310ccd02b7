// More readers of a file a reader already has open, for decoding parts of it
// side by side: opened with the first one's pulldown mode, served stream and
// delivery mode, so that they attach to its shared index in milliseconds (or
// restore its settings document when it holds a private index), each with
// its own decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QETm2vFile3.h"
#include "hostkit/PicturePartPlan.h"

namespace QETHostKit {

// What a reader like the first one is opened with.
struct ReaderRecipe {
    std::string path;
    // The mode the first reader was asked for ("auto", say), by which its
    // shared index goes: a reader asking for the mode auto became would not
    // find it and scan the file itself.  Empty: the reader's default.
    std::string pulldown;
    LONG videoStream = 0;
    bool compressed = false;
    LONG decoderThreads = 0;
    std::string settings;  // a settings document, when attaching cannot work
    // The first reader's index, which every reader of the recipe must hold.
    LONG entryCount = -1;
    LONGLONG pictureCount = -1;
};

// The recipe of an open reader of path, which was asked for the pulldown
// mode askedPulldown before it opened ("" for the mode it reads as now).
HRESULT ReadRecipe(Im2vFile3* first, const std::string& path, std::string_view askedPulldown, ReaderRecipe* recipe);

// Readers of the recipe that decode side by side, `jobs` of them: when the
// first reader leaves its slice threads to the decoder (0), each takes a
// share of the machine's cores instead, since that many decoders starting a
// thread a core would crowd each other out.
void ShareDecoderThreads(ReaderRecipe* recipe, std::size_t jobs);

// A new reader opened from the recipe.  Fails with 0x80040303 "The file
// changed since it was opened." (its error object on the calling thread)
// when the file is no longer the one the first reader indexed, so that the
// new reader would hold another index.
HRESULT OpenFromRecipe(const ReaderRecipe& recipe, ComPtr<Im2vFile3>* reader);

// The entries of an open reader that carry picture numbers, ascending, and
// the picture count (S_FALSE and none when the index has no numbers).
HRESULT ReadPartEntries(Im2vFile3* reader, std::vector<PartEntry>* entries, std::int64_t* pictureCount);

}  // namespace QETHostKit
