// The coding of a stream's first picture, read from the file's first bytes:
// where its field order comes from, as ffprobe takes it.
#pragma once

#include <optional>
#include <string>

#include "hostkit/PictureCoding.h"

namespace QETHostKit {

// Nothing when the file cannot be read or shows no picture header early on.
std::optional<PictureCoding> ReadFirstPictureCoding(const std::string& path);

// "progressive", "tff" or "bff" for the first picture's coding.
const char* FieldOrderName(const PictureCoding& first);

}  // namespace QETHostKit
