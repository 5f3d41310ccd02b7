// Numbers as text in the classic "C" locale, whatever locale the process or
// thread has chosen: the settings document always uses "." as the decimal
// separator.
#pragma once

#include <string>
#include <string_view>

namespace NM2VSettings {

// The text printf's "%lf" gives: the integer part in full, ".", six rounded
// decimals ("1234.500000", "-80.000000", "100000000000000000000.000000").
std::string FormatNumber(double value);

// What sscanf's " %lf" reads from the start of text (leading white space
// skipped, trailing characters ignored); 0.0 when it reads no number.
double ScanNumber(std::string_view text);

}  // namespace NM2VSettings
