// libav*'s log lines go through this handler rather than straight to stderr:
// quiet unless a host asks for them, and errors are counted either way.
#pragma once

namespace QETMedia {

// Installs the handler (process-wide: libavutil keeps one callback).  Lines at
// or above `verbosity` in importance are written to stderr; AV_LOG_QUIET
// (-8) keeps everything back.  Levels are libavutil's (AV_LOG_ERROR = 16 ...).
void RouteAvLog(int verbosity);

// How many lines at AV_LOG_ERROR or worse arrived since the handler was
// installed, shown or not.
long AvLogErrorCount();

}  // namespace QETMedia
