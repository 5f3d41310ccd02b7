// The --pulldown MODE option of the subcommands that open a file: how long
// the pictures last ("coded": one frame duration per picture header;
// "honour": the fields their repeat_first_field flags display; "film": one
// film frame each over regular 3:2 stretches).  Without the option the tool
// takes the hosts' default for the file (hostkit/PulldownChoice.h).
#pragma once

#include "QETm2vFile3.h"
#include "hostkit/CachedOpening.h"
#include "tools/Cli.h"

namespace qetm2v {

inline constexpr const char* kPulldownOption = "--pulldown";

inline const char* const kPulldownUsage =
    "  --pulldown MODE  coded: each picture lasts one frame duration; honour:\n"
    "                   each lasts the fields it displays (3:2 soft telecine at\n"
    "                   29.97: 50.05 and 33.37 ms by turns); film: 1001/24 ms\n"
    "                   each over regular 3:2 stretches.  Default: film when at\n"
    "                   least 95 % of the pictures are in 3:2 cadence, else coded\n";

// Sets the mode on the reader: the option's, or the default for the file
// being opened.  kExitOk, or the exit code after the error line was printed.
int ApplyPulldownOption(Im2vFile3* reader, const qetcli::ParsedArgs& parsed, QETHostKit::CachedOpening& file);

// The reader's "Pulldown" parameter ("" when it gives none).
std::string ReaderPulldown(Im2vFile3* reader);

}  // namespace qetm2v
