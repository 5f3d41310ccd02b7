// The reader of a subcommand that opens FILE: created, handed the --settings
// document and the --scan-pause / --threads values, given the command's
// properties, then opened with the progress bar
// (--progress) and Ctrl-C as cancel.
#pragma once

#include <functional>
#include <string>

#include "QETm2vFile3.h"
#include "tools/Cli.h"

namespace qetm2v {

// Sets the reader's properties that must be in place before OpenFile.
using BeforeOpen = std::function<void(Im2vFile3*)>;

// kExitOk with *reader open (and *openMs the time OpenFile took, when asked
// for), or the exit code after the error line was printed.
int OpenCommandReader(const qetcli::ParsedArgs& parsed, const std::string& file, ComPtr<Im2vFile3>* reader,
                      const BeforeOpen& beforeOpen = {}, double* openMs = nullptr);

}  // namespace qetm2v
