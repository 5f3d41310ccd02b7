// The --pulldown MODE option of the subcommands that open a file: how long
// the pictures last ("coded": one frame duration per picture header;
// "honour": the fields their repeat_first_field flags display; "film": one
// film frame each over regular 3:2 stretches; "auto": film or coded as the
// stream's cadence calls for, which the reader's scan decides).  Without the
// option the tool takes the hosts' default, auto (hostkit/PulldownChoice.h).
#pragma once

#include <optional>
#include <string>

#include "QETm2vFile3.h"
#include "tools/CommandLine.h"

namespace qetm2v {

void DeclarePulldownOption(qetcli::CommandLine& line, std::optional<std::string>* mode);

// The mode a reader is asked for: the one given, or the default.
std::string AskedPulldown(const std::optional<std::string>& mode);

// Sets AskedPulldown(mode) on the reader.  kExitOk, or the exit code after
// the error line was printed.
int ApplyPulldownOption(Im2vFile3* reader, const std::optional<std::string>& mode);

// The reader's "Pulldown" parameter ("" when it gives none): on an open
// reader the mode its timeline follows, which auto has become.
std::string ReaderPulldown(Im2vFile3* reader);

}  // namespace qetm2v
