// Numbers given as option values: finite decimals, and whole numbers within
// bounds, for the options that take sizes, counts and seconds.
#pragma once

#include <string>

namespace qetm2v {

// A finite number written whole (no trailing text).
bool ParseNumber(const std::string& text, double* out);

// A whole number from low to high.
bool ParseWhole(const std::string& text, int low, int high, int* out);

}  // namespace qetm2v
