// The --pulldown MODE option of the subcommands that open a file: how long
// the pictures last ("coded": one frame duration per picture header, the
// default; "honour": the fields their repeat_first_field flags display).
#pragma once

#include "QETm2vFile3.h"
#include "tools/Cli.h"

namespace qetm2v {

inline constexpr const char* kPulldownOption = "--pulldown";

inline const char* const kPulldownUsage =
    "  --pulldown MODE  coded (default): each picture lasts one frame duration;\n"
    "                   honour: each lasts the fields it displays (3:2 soft\n"
    "                   telecine at 29.97: 50.05 and 33.37 ms by turns)\n";

// Sets the mode on the reader when the option was given.  kExitOk, or the
// exit code after the error line was printed.
int ApplyPulldownOption(Im2vFile3* reader, const qetcli::ParsedArgs& parsed);

}  // namespace qetm2v
