// The coded pictures in a file as its bytes hold them: picture start codes,
// a field picture counting a half.  A host's own count, independent of the
// library's parser, for the summary of a damaged run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "hostkit/PictureCoding.h"

namespace QETHostKit {

// Frames' worth of coded pictures in the whole file; negative when the file
// cannot be read.
double ScanCodedPictures(const std::string& path);

// Calls visit for each picture start code (0x00) and group start code (0xB8)
// in file order with the start code's value, the bytes after it (at least the
// header; up to 256 when the file has them) and, for a picture, its coding.
// False when the file cannot be read.
using StartCodeVisit =
    std::function<void(std::uint8_t code, const std::uint8_t* after, std::size_t reach, const PictureCoding& coding)>;
bool VisitPictures(const std::string& path, const StartCodeVisit& visit);

}  // namespace QETHostKit
