// How many coded pictures the stream holds over a stretch of the timeline,
// counted by a second reader delivering compressed frames (no decoding): the
// "coded pictures seen" of a damage summary.  Field pictures count a half.
#pragma once

#include <optional>
#include <string>

#include "tools/OpeningOptions.h"

namespace qetm2v {

// From seekTo (none: from the start, no seek) with the seek mode, up to the
// first frame at or after toMs, reading the same stream with the same
// settings document as args.  Negative when the second opening failed.
double CountCodedPictures(const OpeningArgs& args, const std::string& file, std::optional<double> seekTo, long seekMode,
                          double toMs);

}  // namespace qetm2v
