// The cache directory, opened so that every later access goes through its
// descriptor: created 0700 (with any missing parents) when it does not
// exist, and refused when it is a symbolic link, not a directory, not the
// user's, or open to writing by others.
#pragma once

#include <string>

namespace QETHostKit {

// The directory's descriptor (O_DIRECTORY, close-on-exec), or -1 with *why
// saying why it cannot be used.
int OpenCacheDirectory(const std::string& path, std::string* why);

}  // namespace QETHostKit
