// The progress line of the commands that decode a long file (frames, thumbs,
// timecodes): pictures done, their rate and the time left, on stderr.
#pragma once

namespace qetm2v {

// --progress (asked) draws it whatever the outputs are.  Otherwise only on a
// terminal (stderr), never with JSON asked for, and never when the command
// writes its own lines to a terminal on stdout, where the two would mix.
bool WorkProgressWanted(bool asked, bool json, bool writesToStdout);

}  // namespace qetm2v
