#include "tools/JobsOption.h"

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "hostkit/PicturePartPlan.h"
#include "tools/TuningOptions.h"

namespace qetm2v {

const char* const kJobsUsage =
    "  --jobs N         decode with N readers side by side, each a part of the\n"
    "                   pictures, handed on in order (the same output as one);\n"
    "                   0: one per core; 1 by default\n";

namespace {

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

int ParseJobsOption(const qetcli::ParsedArgs& parsed, std::size_t* jobs) {
    *jobs = 1;
    const auto it = parsed.options.find(kJobsOption);
    if (it == parsed.options.end()) return qetcli::kExitOk;
    const std::string& text = it->second;
    char* end = nullptr;
    errno = 0;
    const long v = text.empty() || text[0] == '-' || text[0] == '+' ? -1 : std::strtol(text.c_str(), &end, 10);
    if (v < 0 || *end != '\0' || errno == ERANGE || v > static_cast<long>(kJobsMax))
        return qetcli::UsageError("--jobs needs a whole number, 0.." + std::to_string(kJobsMax) + " (0: one per core)");
    *jobs = v == 0 ? Cores() : static_cast<std::size_t>(v);
    return qetcli::kExitOk;
}

long ThreadsPerJob(const qetcli::ParsedArgs& parsed, std::size_t jobs) {
    if (parsed.options.count(kThreadsOption) || jobs <= 1) return -1;
    return QETHostKit::DecoderThreadsPerPart(jobs, Cores());
}

}  // namespace qetm2v
