// The --settings DOC option of the subcommands that open a file: the settings
// document (as `qetm2v index` writes it) is handed to the reader before
// OpenFile, which then restores the index from it instead of scanning.
#pragma once

#include <string>

#include "QETm2vFile3.h"
#include "tools/Cli.h"

namespace qetm2v {

inline constexpr const char* kSettingsOption = "--settings";

// The option's line for a command's usage text.
inline const char* const kSettingsUsage =
    "  --settings DOC   restore the index from the settings document DOC (see\n"
    "                   qetm2v index) instead of scanning; a document the reader\n"
    "                   rejects only means a scan\n";

// When the option was given, reads DOC (UTF-8) and sets it on the reader.
// kExitOk, or the exit code after the error line was printed.
int ApplySettingsOption(Im2vFile3* reader, const qetcli::ParsedArgs& parsed);

}  // namespace qetm2v
