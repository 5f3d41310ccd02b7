// --jobs N of the commands that decode parts of a file side by side: 1 (the
// default) reads with the one reader, 0 with as many readers as the machine
// has cores.
#pragma once

#include <cstddef>

#include "tools/CommandLine.h"
#include "tools/TuningOptions.h"

namespace qetm2v {

inline constexpr int kJobsMax = 256;

// *jobs as given (0: one per core); 1 when not given.
void DeclareJobsOption(qetcli::CommandLine& line, int* jobs);

// The readers for the option's value.
std::size_t JobCount(int jobs);

// Slice threads for each reader of a run with `jobs` readers, so that
// together they fit the cores; -1 (leave the reader's setting) for one job or
// when --threads chose them.
long ThreadsPerJob(const TuningArgs& tuning, std::size_t jobs);

}  // namespace qetm2v
