/*
 * Parses option text with strtod and writes *out only on success, so a caller's default survives a
 * bad value.
 */
#include "tools/NumberArgs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qetm2v {

bool ParseNumber(const std::string& text, double* out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Empty text also leaves end at a terminator, so it needs its own test.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseWhole(const std::string& text, int low, int high, int* out) {
    double v = 0;
    if (!ParseNumber(text, &v) || v != std::floor(v) || v < low || v > high) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace qetm2v
