// A host's handler for the log lines of libav* in its process, the library's
// decoder included: quiet unless asked for, and errors counted either way.
#pragma once

namespace QETHostKit {

// Installs the handler (process-wide: libavutil keeps one callback).  Lines at
// or above `verbosity` in importance are written to stderr; AV_LOG_QUIET
// (-8) keeps everything back.  Levels are libavutil's (AV_LOG_ERROR = 16 ...).
void RouteAvLog(int verbosity);

// How many lines at AV_LOG_ERROR or worse arrived since the handler was
// installed, shown or not.
long AvLogErrorCount();

}  // namespace QETHostKit
