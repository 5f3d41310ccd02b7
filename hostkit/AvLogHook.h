// A host's handler for the log lines of libav* in its process, the library's
// decoder included: quiet unless asked for.  Damage is the reader's to judge
// (IQETm2vDeliveryDamage), not these lines'.
#pragma once

namespace QETHostKit {

// Installs the handler (process-wide: libavutil keeps one callback).  Lines at
// or above `verbosity` in importance are written to stderr; AV_LOG_QUIET
// (-8) keeps everything back.  Levels are libavutil's (AV_LOG_ERROR = 16 ...).
void RouteAvLog(int verbosity);

}  // namespace QETHostKit
