// The reader of a subcommand that opens FILE: created, handed the --settings
// document (or the index cache's, unless --no-cache) and the --scan-pause /
// --threads values, given the command's properties, then opened with the
// progress bar (--progress) and Ctrl-C as cancel.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "QETm2vFile3.h"
#include "tools/OpeningOptions.h"

namespace qetm2v {

// Sets the reader's properties that must be in place before OpenFile.
using BeforeOpen = std::function<void(Im2vFile3*)>;

// What a command may ask of its opening besides the reader.
struct OpeningReport {
    double openMs = 0;          // the time OpenFile took
    bool fromCache = false;     // the index was restored from the index cache
    bool cacheRefused = false;  // the reader refused the cached document (it is replaced)
};

// kExitOk with *reader open (and *report filled, when asked for), or the exit
// code after the error line was printed.
int OpenCommandReader(const OpeningArgs& args, const std::string& file, ComPtr<Im2vFile3>* reader,
                      const BeforeOpen& beforeOpen = {}, OpeningReport* report = nullptr);

}  // namespace qetm2v
