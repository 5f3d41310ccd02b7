// The --settings DOC option of the subcommands that open a file: the settings
// document (as `qetm2v index` writes it) is handed to the reader before
// OpenFile, which then restores the index from it instead of scanning.
#pragma once

#include <optional>
#include <string>

#include "QETm2vFile3.h"
#include "tools/CommandLine.h"

namespace qetm2v {

void DeclareSettingsOption(qetcli::CommandLine& line, std::optional<std::string>* document);

// When a document was given, reads it (UTF-8) and sets it on the reader.
// kExitOk, or the exit code after the error line was printed.
int ApplySettingsOption(Im2vFile3* reader, const std::optional<std::string>& document);

}  // namespace qetm2v
