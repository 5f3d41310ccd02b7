/*
 * Declares --jobs, turns its value into a number of readers, and picks the decoder threads each
 * reader gets.
 */
#include "tools/JobsOption.h"

#include <algorithm>
#include <thread>

#include "hostkit/PicturePartPlan.h"

namespace qetm2v {

namespace {

// hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps --jobs 0 from
// meaning no reader.
unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

void DeclareJobsOption(qetcli::CommandLine& line, int* jobs) {
    line.Value("--jobs", "N", jobs, qetcli::WholeNumber(0, kJobsMax, {}, "0: one per core"),
               "decode with N readers side by side, each a part of the pictures, handed on in order (the same output "
               "as one); 0: one per core; {default} by default");
}

std::size_t JobCount(int jobs) { return jobs == 0 ? Cores() : static_cast<std::size_t>(jobs); }

long ThreadsPerJob(const TuningArgs& tuning, std::size_t jobs) {
    if (tuning.threads || jobs <= 1) return -1;
    return QETHostKit::DecoderThreadsPerPart(jobs, Cores());
}

}  // namespace qetm2v
