#include "tools/WorkProgress.h"

#include <unistd.h>

namespace qetm2v {

bool WorkProgressWanted(const qetcli::ParsedArgs& parsed, bool json, bool writesToStdout) {
    if (parsed.flags.count("--progress")) return true;
    if (json || ::isatty(STDERR_FILENO) != 1) return false;
    return !writesToStdout || ::isatty(STDOUT_FILENO) != 1;
}

}  // namespace qetm2v
