// Why the operating system would not let a host read a path, as an errno
// value, so that each host can word it its own way.
#pragma once

#include <string>

namespace QETHostKit {

// ENOENT, EACCES, EISDIR (a directory opens on Linux, but is no file to
// read)...; 0 when the path opens for reading.
int PathErrno(const std::string& path);

// For a path that opens but is no regular file (a FIFO, socket or device,
// which the library refuses): "not a regular file"; else "".
std::string PathKindProblem(const std::string& path);

}  // namespace QETHostKit
