// The coded pictures in a file as its bytes hold them: picture start codes,
// a field picture counting a half.  The tool's own count, independent of the
// library's parser, for the summary of a damaged run.
#pragma once

#include <string>

namespace qetm2v {

// Frames' worth of coded pictures in the whole file; negative when the file
// cannot be read.
double ScanCodedPictures(const std::string& path);

}  // namespace qetm2v
