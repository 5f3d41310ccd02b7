/*
 * Decides whether to draw progress by testing the request first, then JSON, then the terminals.
 */
#include "tools/WorkProgress.h"

#include <unistd.h>

namespace qetm2v {

bool WorkProgressWanted(bool asked, bool json, bool writesToStdout) {
    if (asked) return true;
    if (json || ::isatty(STDERR_FILENO) != 1) return false;
    return !writesToStdout || ::isatty(STDOUT_FILENO) != 1;
}

}  // namespace qetm2v
