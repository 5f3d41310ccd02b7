// Times on the reader's timeline as people read them: hh:mm:ss.mmm.
#pragma once

#include <string>

namespace qetm2v {

// Rounded to the millisecond; negative times show as 00:00:00.000; hours
// beyond 99 keep all their digits.
std::string FormatTimeLabel(double ms);

}  // namespace qetm2v
