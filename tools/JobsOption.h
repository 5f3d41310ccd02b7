// --jobs N of the commands that decode parts of a file side by side: 1 (the
// default) reads with the one reader, 0 with as many readers as the machine
// has cores.
#pragma once

#include <cstddef>
#include <string>

#include "tools/Cli.h"

namespace qetm2v {

inline constexpr const char* kJobsOption = "--jobs";
inline constexpr std::size_t kJobsMax = 256;

extern const char* const kJobsUsage;

// Sets *jobs from the parsed arguments; kExitOk, or the exit code after the
// usage error was printed.
int ParseJobsOption(const qetcli::ParsedArgs& parsed, std::size_t* jobs);

// Slice threads for each reader of a run with `jobs` readers, so that
// together they fit the cores; -1 (leave the reader's setting) for one job or
// when --threads chose them.
long ThreadsPerJob(const qetcli::ParsedArgs& parsed, std::size_t jobs);

}  // namespace qetm2v
